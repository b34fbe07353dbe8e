#pragma once
// What the stand-ins for the child views not built yet draw: their name, muted, centred in the box
// they are given, so the window's regions can be seen and measured.

#include <string>

#include "app/assets/theme_palette.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

inline ui::AnyElement placeholder_pane(const AppState& state, std::string name, ui::Div box) {
  using namespace ui;
  const ThemePalette& palette = theme_palette(*state.theme_mode.read());
  return std::move(box)
      .id(name)
      .flex()
      .items_center()
      .justify_center()
      .overflow_hidden()
      .text_size(px(11))
      .text_color(rgb(palette.text_muted))
      .child(text(std::move(name)));
}

}  // namespace vy::app
