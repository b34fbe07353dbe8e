#pragma once
// The interface's two colour palettes and the choice between them. Each field is a 24-bit RGB
// value (red in the high byte); views paint it opaque with ui::rgb(palette.bg).

#include <cstdint>
#include <string_view>

namespace vy::app {

struct ThemePalette {
  // Background tones.
  std::uint32_t bg;
  std::uint32_t bg_deep;
  std::uint32_t bg_panel;
  std::uint32_t bg_sidebar;
  std::uint32_t bg_rail;
  std::uint32_t bg_surface;
  std::uint32_t bg_raised;
  std::uint32_t bg_inset;
  std::uint32_t bg_selected;
  std::uint32_t bg_selected_strong;
  std::uint32_t bg_highlight;
  // Text tones.
  std::uint32_t text;
  std::uint32_t text_secondary;
  std::uint32_t text_muted;
  // Borders.
  std::uint32_t border;
  std::uint32_t border_strong;
  // Accent.
  std::uint32_t accent;
  std::uint32_t accent_strong;
  std::uint32_t accent_soft;
  // Status.
  std::uint32_t success;
  std::uint32_t warning;
  std::uint32_t danger;
  // Information pair and soft status backgrounds.
  std::uint32_t info_soft;
  std::uint32_t info_text;
  std::uint32_t success_soft;
  std::uint32_t danger_soft;
  // Category colours (map layers, edge kinds, badges).
  std::uint32_t blue;
  std::uint32_t green;
  std::uint32_t orange;
  std::uint32_t violet;
  std::uint32_t cyan;
  std::uint32_t yellow;
  std::uint32_t slate;
};

inline constexpr ThemePalette kLightPalette{
    .bg = 0xF5F7FB,
    .bg_deep = 0xF1F4F9,
    .bg_panel = 0xF7F9FC,
    .bg_sidebar = 0xF7F9FC,
    .bg_rail = 0xF4F7FB,
    .bg_surface = 0xFFFFFF,
    .bg_raised = 0xEFF3FB,
    .bg_inset = 0xFCFDFF,
    .bg_selected = 0xDFE9FB,
    .bg_selected_strong = 0xD6E4FF,
    .bg_highlight = 0xF4F8FF,
    .text = 0x162033,
    .text_secondary = 0x637189,
    .text_muted = 0x8B96A8,
    .border = 0xD8E0EF,
    .border_strong = 0xC1CDE2,
    .accent = 0x4B73FF,
    .accent_strong = 0x365CE0,
    .accent_soft = 0xCDDCFF,
    .success = 0x1F9D62,
    .warning = 0xB7791F,
    .danger = 0xD64545,
    .info_soft = 0xEAF0FB,
    .info_text = 0x33405A,
    .success_soft = 0xEAF8EF,
    .danger_soft = 0xFFEFEF,
    .blue = 0x4F7DF3,
    .green = 0x1F9D62,
    .orange = 0xF08C2E,
    .violet = 0x8B5CF6,
    .cyan = 0x0EA5B7,
    .yellow = 0xD4A017,
    .slate = 0x8B96A8,
};

inline constexpr ThemePalette kDarkPalette{
    .bg = 0x121417,
    .bg_deep = 0x0C0E11,
    .bg_panel = 0x16191E,
    .bg_sidebar = 0x14171C,
    .bg_rail = 0x0F1115,
    .bg_surface = 0x1A1D23,
    .bg_raised = 0x20242C,
    .bg_inset = 0x101216,
    .bg_selected = 0x2C3340,
    .bg_selected_strong = 0x31405A,
    .bg_highlight = 0x1D232D,
    .text = 0xE6EAF2,
    .text_secondary = 0xA3ACBD,
    .text_muted = 0x6F7887,
    .border = 0x2A2F38,
    .border_strong = 0x465061,
    .accent = 0x6CB6FF,
    .accent_strong = 0x8BC7FF,
    .accent_soft = 0x244766,
    .success = 0x22C55E,
    .warning = 0xF59E0B,
    .danger = 0xF87171,
    .info_soft = 0x11304E,
    .info_text = 0xD2E7FF,
    .success_soft = 0x102A1B,
    .danger_soft = 0x341520,
    .blue = 0x60A5FA,
    .green = 0x34D399,
    .orange = 0xFB923C,
    .violet = 0xA78BFA,
    .cyan = 0x22D3EE,
    .yellow = 0xFBBF24,
    .slate = 0x94A3B8,
};

// The palette of a theme setting (the theme_mode text): the dark palette for exactly "dark", the
// light one for anything else ("Dark", "", "light", …). Every view calls it when it starts drawing.
const ThemePalette& theme_palette(std::string_view theme_mode);

}  // namespace vy::app
