#pragma once
// The chat panel's colour roles over the theme palette. The panel's drawing names roles whose
// palette slots differ from the palette's field names (its `border` is the selected background,
// its `divider` the palette's border); this table is the one place that maps them.

#include "app/assets/theme_palette.h"
#include "ui/color.h"

namespace vy::app {

struct PanelColors {
  ui::Rgba app_background, panel_background, panel_background_alt, surface, surface_raised;
  ui::Rgba border, hover_background, text_primary, text_muted, text_faint, divider, divider_strong;
  ui::Rgba accent, accent_hover, accent_soft, success, warning, danger;
  ui::Rgba success_background, danger_background;
};

inline PanelColors panel_colors(const ThemePalette& p) {
  using ui::rgb;
  return {
      .app_background = rgb(p.bg),
      .panel_background = rgb(p.bg_panel),
      .panel_background_alt = rgb(p.bg_sidebar),
      .surface = rgb(p.bg_surface),
      .surface_raised = rgb(p.bg_raised),
      .border = rgb(p.bg_selected),
      .hover_background = rgb(p.bg_highlight),
      .text_primary = rgb(p.text),
      .text_muted = rgb(p.text_secondary),
      .text_faint = rgb(p.text_muted),
      .divider = rgb(p.border),
      .divider_strong = rgb(p.border_strong),
      .accent = rgb(p.accent),
      .accent_hover = rgb(p.accent_strong),
      .accent_soft = rgb(p.accent_soft),
      .success = rgb(p.success),
      .warning = rgb(p.warning),
      .danger = rgb(p.danger),
      .success_background = rgb(p.success_soft),
      .danger_background = rgb(p.danger_soft),
  };
}

// The idle dot of the thread bar, the same in both themes.
inline constexpr ui::Rgba kIdleDot = ui::rgb(0xEAB308);

}  // namespace vy::app
