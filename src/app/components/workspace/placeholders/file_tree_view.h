#pragma once
// Stand-in for the file tree until its own view lands: it fills its slot and shows its name, so
// the window's regions can be seen and measured.

#include <memory>

#include "app/components/workspace/placeholders/placeholder_pane.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class FileTreeView {
 public:
  static ui::Entity<FileTreeView> create(ui::Window&, ui::App& app,
                                         std::shared_ptr<AppState> state) {
    return app.new_entity<FileTreeView>(
        [&](ui::Context<FileTreeView>&) { return FileTreeView{std::move(state)}; });
  }

  ui::AnyElement render(ui::Window&, ui::Context<FileTreeView>&) {
    using namespace ui;
    return placeholder_pane(*state, "file-tree", div().size_full());
  }

  std::shared_ptr<AppState> state;
};

}  // namespace vy::app
