#include "app/components/workspace/workspace_view.h"

#include "app/assets/theme_palette.h"

namespace vy::app {

ui::Entity<WorkspaceView> WorkspaceView::create(ui::Window&, ui::App& app,
                                                std::shared_ptr<AppState> state) {
  return app.new_entity<WorkspaceView>(
      [&](ui::Context<WorkspaceView>&) { return WorkspaceView{std::move(state)}; });
}

ui::AnyElement WorkspaceView::render(ui::Window&, ui::Context<WorkspaceView>&) {
  using namespace ui;
  const ThemePalette& palette = theme_palette(*state->theme_mode.read());
  return div()
      .id("workspace-root")
      .size_full()
      .flex_col()
      .items_center()
      .justify_center()
      .gap(px(16))
      .bg(rgb(palette.bg))
      .text_color(rgb(palette.text))
      .child(img("icons/app-logo.png").size(px(96)))
      .child(div().text_size(px(28)).font_weight(600).child(text("Ostrel")));
}

}  // namespace vy::app
