#pragma once
// The box a hover tip shows its text in: the raised background with a strong border, small text.
// Callers add the text's colour, wrapping and width, and attach it in an overlay.

#include <string>
#include <utility>

#include "app/assets/theme_palette.h"
#include "ui/color.h"
#include "ui/div.h"
#include "ui/length.h"

namespace vy::app {

inline ui::Div tip_box(const ThemePalette& p, std::string id) {
  return ui::div()
      .id(std::move(id))
      .p_y(ui::px(4))
      .p_x(ui::px(8))
      .rounded(6)
      .border(1)
      .border_color(ui::rgb(p.border_strong))
      .bg(ui::rgb(p.bg_raised))
      .text_size(ui::px(11));
}

}  // namespace vy::app
