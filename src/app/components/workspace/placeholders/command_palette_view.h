#pragma once
// Stand-in for the command palette until its own view lands: it fills its slot and shows its name,
// so the window's regions can be seen and measured.

#include <memory>

#include "app/components/workspace/placeholders/placeholder_pane.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class CommandPaletteView {
 public:
  static ui::Entity<CommandPaletteView> create(ui::Window&, ui::App& app,
                                               std::shared_ptr<AppState> state) {
    return app.new_entity<CommandPaletteView>(
        [&](ui::Context<CommandPaletteView>&) { return CommandPaletteView{std::move(state)}; });
  }

  ui::AnyElement render(ui::Window&, ui::Context<CommandPaletteView>&) {
    using namespace ui;
    return placeholder_pane(*state, "command-palette", div().size_full());
  }

  std::shared_ptr<AppState> state;
};

}  // namespace vy::app
