/*
 * Pins the colours of the light and dark palettes, the order of the fields in ThemePalette and the
 * rule that picks a palette from a mode string. One table of slots feeds the first test, which
 * reads each field by name through a member pointer and again by position. A change of a colour,
 * or a field added or moved, therefore has to be made in the table as well.
 */
#include "app/assets/theme_palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vy::app {
namespace {

// Holds a pointer to member instead of a value, so one row can read the same field from either
// palette.
struct Slot {
  const char* name;
  std::uint32_t ThemePalette::*field;
  std::uint32_t light;
  std::uint32_t dark;
};

// Every slot of both palettes, in field order.
const std::vector<Slot> kSlots = {
    {"bg", &ThemePalette::bg, 0xF5F7FB, 0x121417},
    {"bg_deep", &ThemePalette::bg_deep, 0xF1F4F9, 0x0C0E11},
    {"bg_panel", &ThemePalette::bg_panel, 0xF7F9FC, 0x16191E},
    {"bg_sidebar", &ThemePalette::bg_sidebar, 0xF7F9FC, 0x14171C},
    {"bg_rail", &ThemePalette::bg_rail, 0xF4F7FB, 0x0F1115},
    {"bg_surface", &ThemePalette::bg_surface, 0xFFFFFF, 0x1A1D23},
    {"bg_raised", &ThemePalette::bg_raised, 0xEFF3FB, 0x20242C},
    {"bg_inset", &ThemePalette::bg_inset, 0xFCFDFF, 0x101216},
    {"bg_selected", &ThemePalette::bg_selected, 0xDFE9FB, 0x2C3340},
    {"bg_selected_strong", &ThemePalette::bg_selected_strong, 0xD6E4FF, 0x31405A},
    {"bg_highlight", &ThemePalette::bg_highlight, 0xF4F8FF, 0x1D232D},
    {"text", &ThemePalette::text, 0x162033, 0xE6EAF2},
    {"text_secondary", &ThemePalette::text_secondary, 0x637189, 0xA3ACBD},
    {"text_muted", &ThemePalette::text_muted, 0x8B96A8, 0x6F7887},
    {"border", &ThemePalette::border, 0xD8E0EF, 0x2A2F38},
    {"border_strong", &ThemePalette::border_strong, 0xC1CDE2, 0x465061},
    {"accent", &ThemePalette::accent, 0x4B73FF, 0x6CB6FF},
    {"accent_strong", &ThemePalette::accent_strong, 0x365CE0, 0x8BC7FF},
    {"accent_soft", &ThemePalette::accent_soft, 0xCDDCFF, 0x244766},
    {"success", &ThemePalette::success, 0x1F9D62, 0x22C55E},
    {"warning", &ThemePalette::warning, 0xB7791F, 0xF59E0B},
    {"danger", &ThemePalette::danger, 0xD64545, 0xF87171},
    {"info_soft", &ThemePalette::info_soft, 0xEAF0FB, 0x11304E},
    {"info_text", &ThemePalette::info_text, 0x33405A, 0xD2E7FF},
    {"success_soft", &ThemePalette::success_soft, 0xEAF8EF, 0x102A1B},
    {"danger_soft", &ThemePalette::danger_soft, 0xFFEFEF, 0x341520},
    {"blue", &ThemePalette::blue, 0x4F7DF3, 0x60A5FA},
    {"green", &ThemePalette::green, 0x1F9D62, 0x34D399},
    {"orange", &ThemePalette::orange, 0xF08C2E, 0xFB923C},
    {"violet", &ThemePalette::violet, 0x8B5CF6, 0xA78BFA},
    {"cyan", &ThemePalette::cyan, 0x0EA5B7, 0x22D3EE},
    {"yellow", &ThemePalette::yellow, 0xD4A017, 0xFBBF24},
    {"slate", &ThemePalette::slate, 0x8B96A8, 0x94A3B8},
};

TEST(ThemePalette, EverySlotOfBothPalettes) {
  // Stops the test if a row is missing or extra, because the loop uses the row number as an index
  // into the record.
  ASSERT_EQ(kSlots.size(), 33u);
  // 33 fields and nothing else, so the table above covers the whole record.
  static_assert(sizeof(ThemePalette) == 33 * sizeof(std::uint32_t));
  for (size_t i = 0; i < kSlots.size(); ++i) {
    const Slot& s = kSlots[i];
    EXPECT_EQ(kLightPalette.*s.field, s.light) << s.name;
    EXPECT_EQ(kDarkPalette.*s.field, s.dark) << s.name;
    // Field order is the slot order other views index by.
    const auto* base = reinterpret_cast<const std::uint32_t*>(&kDarkPalette);
    // Row 1, bg_deep, must be the second integer, 0x0C0E11. Two fields swapped in the type would
    // pass the checks by name and fail here. The order belongs to the type, so reading one palette
    // is enough.
    EXPECT_EQ(base[i], s.dark) << s.name << " is not slot " << i;
  }
}

TEST(ThemePalette, OnlyExactlyDarkSelectsTheDarkPalette) {
  // Addresses are compared, so theme_palette must return a reference to the constant itself and
  // not to a copy with equal colours.
  EXPECT_EQ(&theme_palette("dark"), &kDarkPalette);
  // Other strings fall back to light, including different case, stray spaces, a longer word and
  // the empty string. Even "system" gets no treatment of its own.
  for (const char* mode : {"light", "Dark", "DARK", "", "dark ", " dark", "darker", "system"}) {
    EXPECT_EQ(&theme_palette(mode), &kLightPalette) << '"' << mode << '"';
  }
  EXPECT_EQ(theme_palette("dark").bg, 0x121417u);
  EXPECT_EQ(theme_palette("light").bg, 0xF5F7FBu);
}

}  // namespace
}  // namespace vy::app
