#pragma once
// The thread bar at the top of the panel: the conversation's title, the busy dot, and the history
// and new-chat buttons.

#include <optional>
#include <string>

#include "app/components/chat/panel/panel_actions.h"
#include "app/components/chat/panel/panel_colors.h"
#include "ui/div.h"

namespace vy::app {

// The saved thread's title, else "New dialog".
std::string thread_title(std::optional<std::string> saved_title, bool russian);

ui::Div thread_bar(const std::string& title, bool busy, const PanelColors& c,
                   const PanelActions& actions);

}  // namespace vy::app
