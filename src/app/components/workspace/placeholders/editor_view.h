#pragma once
// Stand-in for the editor until its own view lands: it fills its slot and shows its name, so
// the window's regions can be seen and measured.

#include <memory>
#include <optional>
#include <string>
#include "app/components/workspace/placeholders/placeholder_pane.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class EditorView {
 public:
  static ui::Entity<EditorView> create(ui::Window&, ui::App& app, std::shared_ptr<AppState> state) {
    return app.new_entity<EditorView>(
        [&](ui::Context<EditorView>&) { return EditorView{std::move(state)}; });
  }

  ui::AnyElement render(ui::Window&, ui::Context<EditorView>&) {
    using namespace ui;
    return placeholder_pane(*state, "editor", div().size_full());
  }

  std::shared_ptr<AppState> state;
  // The hover hint the window floats above the editor: its text and the window point it is for.
  std::optional<std::string> hover_hint = std::nullopt;
  std::optional<ui::Point> hover_hint_at = std::nullopt;
};

}  // namespace vy::app
