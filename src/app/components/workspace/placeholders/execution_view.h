#pragma once
// Stand-in for the execution panel until its own view lands: it fills its slot and shows its name,
// so the window's regions can be seen and measured.

#include <memory>

#include "app/components/workspace/placeholders/placeholder_pane.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class ExecutionView {
 public:
  static ui::Entity<ExecutionView> create(ui::Window&, ui::App& app,
                                          std::shared_ptr<AppState> state) {
    return app.new_entity<ExecutionView>(
        [&](ui::Context<ExecutionView>&) { return ExecutionView{std::move(state)}; });
  }

  ui::AnyElement render(ui::Window&, ui::Context<ExecutionView>&) {
    using namespace ui;
    return placeholder_pane(*state, "execution", div().size_full());
  }

  std::shared_ptr<AppState> state;
};

}  // namespace vy::app
