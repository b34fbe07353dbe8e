#pragma once
// The composer at the bottom of the panel: the message input, the working indicator while busy,
// and the toolbar with the context glyphs, the model chooser and the send/stop button.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/components/chat/panel/panel_actions.h"
#include "app/components/chat/panel/panel_colors.h"
#include "ui/div.h"

namespace vy::app {

enum class SendState : std::uint8_t { Inert, Ready, Busy };

// Busy wins; otherwise ready when a workspace is open and the model is not blank.
SendState send_state(bool busy, bool workspace_open, std::string_view model);

// 1 + (elapsed ms / 350 mod 4) full stops; one without a start.
std::string working_dots(std::optional<std::chrono::milliseconds> elapsed);

struct WorkingIndicator {
  std::string label;  // label and dots
  std::string stats;  // "{clock} • sent: {} • received: {}"
};

struct ComposerData {
  SendState state = SendState::Inert;
  std::string model;  // as stored
  std::optional<WorkingIndicator> working;
};

ui::Div composer(ui::AnyElement input, const ComposerData& data, const PanelColors& c, bool russian,
                 const PanelActions& actions);

}  // namespace vy::app
