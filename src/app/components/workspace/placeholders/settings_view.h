#pragma once
// Stand-in for the settings until its own view lands: it fills its slot and shows its name, so
// the window's regions can be seen and measured.

#include <memory>

#include "app/assets/theme_palette.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class SettingsView {
 public:
  static ui::Entity<SettingsView> create(ui::Window&, ui::App& app,
                                         std::shared_ptr<AppState> state) {
    return app.new_entity<SettingsView>(
        [&](ui::Context<SettingsView>&) { return SettingsView{std::move(state)}; });
  }

  ui::AnyElement render(ui::Window&, ui::Context<SettingsView>&) {
    using namespace ui;
    const ThemePalette& palette = theme_palette(*state->theme_mode.read());
    return div()
        .id("settings")
        .size_full()
        .flex()
        .items_center()
        .justify_center()
        .overflow_hidden()
        .text_size(px(11))
        .text_color(rgb(palette.text_muted))
        .child(text("settings"));
  }

  std::shared_ptr<AppState> state;
};

}  // namespace vy::app
