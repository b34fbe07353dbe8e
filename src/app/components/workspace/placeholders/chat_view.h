#pragma once
// Stand-in for the assistant chat until its own view lands: it fills its slot and shows its name,
// so the window's regions can be seen and measured.

#include <memory>

#include "app/components/workspace/placeholders/placeholder_pane.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class ChatView {
 public:
  static ui::Entity<ChatView> create(ui::Window&, ui::App& app, std::shared_ptr<AppState> state) {
    return app.new_entity<ChatView>(
        [&](ui::Context<ChatView>&) { return ChatView{std::move(state)}; });
  }

  ui::AnyElement render(ui::Window&, ui::Context<ChatView>&) {
    using namespace ui;
    return placeholder_pane(*state, "chat", div().size_full());
  }

  std::shared_ptr<AppState> state;
};

}  // namespace vy::app
