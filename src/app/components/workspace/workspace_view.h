#pragma once
// The main window's root view. For now it only shows the product name on the theme's background,
// so a start of the program can be seen; the workspace window (toolbar, explorer, editor,
// assistant, execution panel, status bar and dialogs) replaces its body.

#include <memory>

#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class WorkspaceView {
 public:
  // Builds the view for the main window (the window's build callback calls it).
  static ui::Entity<WorkspaceView> create(ui::Window& window, ui::App& app,
                                          std::shared_ptr<AppState> state);

  ui::AnyElement render(ui::Window& window, ui::Context<WorkspaceView>& cx);

  std::shared_ptr<AppState> state;
};

}  // namespace vy::app
