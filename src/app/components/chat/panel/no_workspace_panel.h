#pragma once
// The panel while no workspace is open: a still picture of its usual shape that tells the user to
// open or create a project first. Nothing in it reacts or takes the keyboard.

#include "app/components/chat/panel/panel_colors.h"
#include "ui/div.h"

namespace vy::app {

ui::Div no_workspace_panel(const PanelColors& c, bool russian);

}  // namespace vy::app
