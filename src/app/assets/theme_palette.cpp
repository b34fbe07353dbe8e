#include "app/assets/theme_palette.h"

#include <string>

#include "app/state/app_state.h"

namespace vy::app {

const ThemePalette& theme_palette_for_mode(std::string_view theme_mode) {
  return theme_mode == "dark" ? kDarkPalette : kLightPalette;
}

const ThemePalette& theme_palette(const AppState& state) {
  std::string mode = *state.theme_mode.read();
  return theme_palette_for_mode(mode);
}

}  // namespace vy::app
