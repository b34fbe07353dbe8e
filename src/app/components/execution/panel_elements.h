#pragma once
// Elements the execution panel's frame and its problems view share.

#include <cstdint>
#include <functional>
#include <string>

#include "app/assets/theme_palette.h"
#include "ui/ui.h"

namespace vy::app {

class ExecutionView;

// A left-press listener that runs `action` on the view (nothing once it is gone) and redraws it.
ui::Listener<ui::MouseDownEvent> view_press(ui::WeakEntity<ExecutionView> view,
                                            std::function<void(ExecutionView&)> action);

// A row whose children are centred on the cross axis, `gap_rem` apart.
ui::Div centred_row(float gap_rem);
// The header and the terminal bar: a centred row with a bottom border on the panel background.
ui::Div panel_bar(const ThemePalette& palette, std::string id, float padding_y_rem);

struct IconButtonHover {
  std::uint32_t background;
  std::uint32_t border;
  std::uint32_t icon;
};

struct IconButton {
  std::string icon;  // asset path
  float icon_size = 14;
  bool enabled = true;
  std::uint32_t icon_colour = 0;
  IconButtonHover hover{};
  ui::Listener<ui::MouseDownEvent> action;  // attached only while enabled
  float size = 28;
  std::string id;
};

// A square icon button; a disabled one has no border of its own colour, no hover and no action.
ui::AnyElement tool_icon_button(const ThemePalette& palette, IconButton button);

}  // namespace vy::app
