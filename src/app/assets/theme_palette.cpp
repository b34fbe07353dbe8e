/*
 * Turns the theme setting into a reference to a compile-time palette.
 */
#include "app/assets/theme_palette.h"

namespace vy::app {

const ThemePalette& theme_palette(std::string_view theme_mode) {
  return theme_mode == "dark" ? kDarkPalette : kLightPalette;
}

}  // namespace vy::app
