#pragma once
// The thread bar at the top of the panel: the conversation's title, the busy dot, and the history
// and new-chat buttons.

#include <optional>
#include <string>
#include <vector>

#include "app/components/chat/panel/panel_actions.h"
#include "app/components/chat/panel/panel_colors.h"
#include "app/state/chat/chat_records.h"
#include "ui/div.h"

namespace vy::app {

// The title of the first thread whose id equals the active id, else "New dialog".
std::string thread_title(const std::vector<ChatThread>& threads,
                         const std::optional<std::string>& active_id, bool russian);

ui::Div thread_bar(const std::string& title, bool busy, const PanelColors& c,
                   const PanelActions& actions);

}  // namespace vy::app
