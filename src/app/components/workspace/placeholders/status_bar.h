#pragma once
// Stand-in for the status bar until its own view lands: it fills its slot (20 px high) and shows
// its name, so the window's regions can be seen and measured.

#include <memory>

#include "app/assets/theme_palette.h"
#include "app/components/workspace/placeholders/placeholder_pane.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class StatusBar {
 public:
  static ui::Entity<StatusBar> create(ui::Window&, ui::App& app, std::shared_ptr<AppState> state) {
    return app.new_entity<StatusBar>(
        [&](ui::Context<StatusBar>&) { return StatusBar{std::move(state)}; });
  }

  ui::AnyElement render(ui::Window&, ui::Context<StatusBar>&) {
    using namespace ui;
    const ThemePalette& palette = theme_palette(*state->theme_mode.read());
    return placeholder_pane(*state, "status-bar",
                            div()
                                .w_full()
                                .h(px(20))
                                .flex_shrink_0()
                                .border_t()
                                .border_color(rgb(palette.border))
                                .bg(rgb(palette.bg_panel)));
  }

  std::shared_ptr<AppState> state;
};

}  // namespace vy::app
