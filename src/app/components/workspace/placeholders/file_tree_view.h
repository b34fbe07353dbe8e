#pragma once
// Stand-in for the file tree until its own view lands: it fills its slot and shows its name, so
// the window's regions can be seen and measured.

#include <memory>

#include "app/assets/theme_palette.h"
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
    const ThemePalette& palette = theme_palette(*state->theme_mode.read());
    return div()
        .id("file-tree")
        .size_full()
        .flex()
        .items_center()
        .justify_center()
        .overflow_hidden()
        .text_size(px(11))
        .text_color(rgb(palette.text_muted))
        .child(text("file-tree"));
  }

  std::shared_ptr<AppState> state;
};

}  // namespace vy::app
