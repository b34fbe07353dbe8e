/*
 * Checks the embedded asset table by its contents, by lookup and by rendering. The rows of kIcons
 * drive the content checks and the render test alike, while the logo's PNG has no row there and is
 * added by hand where it is needed. Lookup is tested first on the table itself and then through
 * EmbeddedAssetSource, the adapter that the UI framework loads from. The last test draws the icons
 * in a grid and scans each cell for its tint. The SVG logo is treated apart in both the content
 * and the render test, because it keeps its own colours.
 */
#include "app/assets/embedded_assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "ui/fn_view.h"
#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"

namespace vy::app {
namespace {

// One expected icon. The view box is square, so a single number gives both sides, and it also
// decides whether the stroke attributes are checked.
struct IconRow {
  const char* path;
  int view_box;
  bool sized;  // has width and height attributes
};

// A row's position is also its cell number in the render test. The 22 rows and the logo bitmap
// make the 23 assets of the table.
const std::vector<IconRow> kIcons = {
    {"icons/app-logo.svg", 32, true},
    {"icons/arrow-right.svg", 16, false},
    {"icons/check.svg", 16, false},
    {"icons/chevron-down.svg", 16, false},
    {"icons/chevron-up.svg", 16, false},
    {"icons/clear.svg", 16, true},
    {"icons/close.svg", 16, true},
    {"icons/definition.svg", 16, true},
    {"icons/folder.svg", 24, false},
    {"icons/info.svg", 16, true},
    {"icons/message-square.svg", 24, false},
    {"icons/plus.svg", 16, true},
    {"icons/references.svg", 16, true},
    {"icons/refresh.svg", 16, true},
    {"icons/rename.svg", 16, true},
    {"icons/save.svg", 16, true},
    {"icons/settings.svg", 24, false},
    {"icons/sparkles.svg", 16, true},
    {"icons/stop.svg", 16, true},
    {"icons/terminal.svg", 24, false},
    {"icons/undo.svg", 16, false},
    {"icons/user.svg", 24, false},
};

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

TEST(EmbeddedAssets, TheTableHoldsTheLogoBitmapAndEveryIcon) {
  std::vector<std::string> expected = {"icons/app-logo.png"};
  for (const auto& row : kIcons) expected.emplace_back(row.path);
  // Only the expected list is sorted. The table is compared in its own order, so it must itself be
  // sorted by path, with app-logo.png ahead of app-logo.svg.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> actual;
  for (const auto& asset : embedded_assets()) actual.emplace_back(asset.path);
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(actual.size(), 23u);
}

TEST(EmbeddedAssets, SvgIconsAreMonochromeInTheCurrentColour) {
  for (const auto& row : kIcons) {
    auto bytes = embedded_asset(row.path);
    ASSERT_TRUE(bytes) << row.path;
    EXPECT_TRUE(bytes->starts_with("<svg ")) << row.path;
    EXPECT_TRUE(bytes->ends_with("</svg>\n")) << row.path;
    const std::string box =
        "viewBox=\"0 0 " + std::to_string(row.view_box) + " " + std::to_string(row.view_box) + "\"";
    EXPECT_TRUE(contains(*bytes, box)) << row.path;
    const std::string size = "width=\"" + std::to_string(row.view_box) + "\" height=\"" +
                             std::to_string(row.view_box) + "\"";
    // Checked in both directions: an icon marked as unsized fails if it does carry the width and
    // height pair.
    EXPECT_EQ(contains(*bytes, size), row.sized) << row.path;
    if (std::string_view(row.path) == "icons/app-logo.svg") {
      EXPECT_TRUE(contains(*bytes, "rx=\"7\"") && contains(*bytes, "#0B1220") &&
                  contains(*bytes, "#F8FAFF"));
      EXPECT_FALSE(contains(*bytes, "currentColor"));
      // The logo leaves the loop here because its fixed hex colours would fail the two checks that
      // follow.
      continue;
    }
    EXPECT_TRUE(contains(*bytes, "stroke=\"currentColor\"")) << row.path;
    // A single # anywhere fails the icon, since a hex colour would not follow the text colour.
    EXPECT_FALSE(contains(*bytes, "#")) << row.path << " has a colour of its own";
    if (row.view_box == 24) {
      EXPECT_TRUE(contains(*bytes, "stroke-width=\"1.8\"") &&
                  contains(*bytes, "stroke-linecap=\"round\"") &&
                  contains(*bytes, "stroke-linejoin=\"round\""))
          << row.path;
    }
  }
}

TEST(EmbeddedAssets, LogoBitmapIsA512SquareRgbaPng) {
  auto png = embedded_asset("icons/app-logo.png");
  ASSERT_TRUE(png);
  // A signature of 8 bytes and an IHDR chunk of 25 make 33. Stopping here on shorter data keeps
  // the fixed offsets below, up to 25, in range.
  ASSERT_GT(png->size(), 33u);
  EXPECT_EQ(png->substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png->substr(12, 4), "IHDR");
  // PNG stores integers with the high byte first: 00 00 02 00 gives 2 << 8 = 512. The cast to
  // unsigned char keeps bytes from 0x80 up from being sign-extended.
  auto be32 = [&](size_t at) {
    auto b = [&](size_t i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>((*png)[i]));
    };
    return b(at) << 24 | b(at + 1) << 16 | b(at + 2) << 8 | b(at + 3);
  };
  EXPECT_EQ(be32(16), 512u);  // width
  EXPECT_EQ(be32(20), 512u);  // height
  EXPECT_EQ((*png)[24], 8);   // bit depth
  EXPECT_EQ((*png)[25], 6);   // RGBA
}

TEST(EmbeddedAssets, LookupIsExact) {
  EXPECT_TRUE(embedded_asset("icons/plus.svg"));
  // Near misses: wrong case, a leading slash, a backslash, another extension, a trailing space, no
  // directory, a directory alone and an empty path.
  for (const char* path : {"icons/Plus.svg", "/icons/plus.svg", "icons\\plus.svg", "icons/plus.png",
                           "icons/plus.svg ", "plus.svg", "icons/", ""}) {
    EXPECT_FALSE(embedded_asset(path)) << path;
  }
}

TEST(EmbeddedAssetSource, LoadsEveryAssetWithoutCopyingPerLoad) {
  EmbeddedAssetSource source;
  for (const auto& asset : embedded_assets()) {
    auto first = source.load(asset.path);
    ASSERT_TRUE(first) << asset.path;
    EXPECT_EQ(*first, asset.bytes);
    // Equal contents would not rule out a copy; an equal data address shows that the second load
    // hands out the same storage.
    EXPECT_EQ(source.load(asset.path)->data(), first->data()) << asset.path;
  }
  EXPECT_EQ(source.load("icons/missing.svg"), nullptr);
  EXPECT_EQ(source.load("/icons/plus.svg"), nullptr);
}

// Allows about 30 of 255 steps per channel and ignores alpha, so a slightly blended pixel still
// counts as the tint while white is far from red.
bool near(ui::Rgba a, ui::Rgba b) {
  return std::abs(a.r - b.r) < 0.12f && std::abs(a.g - b.g) < 0.12f && std::abs(a.b - b.b) < 0.12f;
}

// Renders every icon through the UI framework, tinted red on white, and looks for the tint.
TEST(EmbeddedAssetSource, EveryIconRendersInTheTextColour) {
  using namespace ui;
  TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  constexpr float kCell = 48;
  auto view = testing::make_view(t.app(), [](Window&, Context<testing::FnView>&) {
    std::vector<AnyElement> cells;
    for (const auto& icon : kIcons) {
      // The colour is set on the wrapping div and not on the svg, so the icon has to pick it up
      // from its parent.
      cells.emplace_back(
          div().size(px(kCell)).text_color(rgb(0xff0000)).child(svg(icon.path).size(px(kCell))));
    }
    cells.emplace_back(img("icons/app-logo.png").size(px(kCell)));
    return AnyElement(div().flex().flex_wrap().bg(white()).size_full().children(std::move(cells)));
  });
  // Eight columns of 48 pixels. cell_has divides by the same 8, so the two must change together.
  TestWindow w(t, {kCell * 8, kCell * 4}, view);
  w.render();
  // Scans one cell until a pixel matches. Index 9 is column 1, row 1, so its scan starts at (48,
  // 48).
  auto cell_has = [&](size_t index, Rgba colour) {
    const int x0 = static_cast<int>(index % 8 * kCell);
    const int y0 = static_cast<int>(index / 8 * kCell);
    for (int y = y0; y < y0 + kCell; ++y) {
      for (int x = x0; x < x0 + kCell; ++x) {
        if (near(w.pixel(x, y), colour)) return true;
      }
    }
    return false;
  };
  for (size_t i = 0; i < kIcons.size(); ++i) {
    if (std::string_view(kIcons[i].path) == "icons/app-logo.svg") {
      EXPECT_TRUE(cell_has(i, rgb(0x0B1220))) << "logo background";
      EXPECT_TRUE(cell_has(i, rgb(0xF8FAFF))) << "logo glyph";
      EXPECT_FALSE(cell_has(i, rgb(0xff0000))) << "the logo keeps its own colours";
      continue;
    }
    EXPECT_TRUE(cell_has(i, rgb(0xff0000))) << kIcons[i].path << " is not tinted";
  }
  // The bitmap was appended after the icons, so its index is 22: column 6, row 2.
  EXPECT_TRUE(cell_has(kIcons.size(), rgb(0x0B1220))) << "logo bitmap";
}

}  // namespace
}  // namespace vy::app
