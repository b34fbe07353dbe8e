// The view's fit: the largest zoom up to 100 % at which the cards' box fits the visible area, the
// pan that brings the selected card as near the middle as the box allows, and, when the box fits
// at no zoom, the smallest zoom with the selected card in the middle.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/map_fit.h"

namespace vy::app {
namespace {

// Two Function cards with one-letter titles (128 px wide at zoom 1), `apart` layout units apart on
// one row; the board places them at x 96 and 96 + 1.8 × apart while the fit factor is clamped.
std::vector<PhysicsNode> two_cards(float apart) {
  return {PhysicsNode{"a", "Function", 0, 0, 1, 1}, PhysicsNode{"b", "Function", apart, 0, 2, 1}};
}

struct FitCase {
  const char* name;
  std::vector<PhysicsNode> cards;
  ui::Size visible;
  std::optional<std::uint32_t> selected;
  MapViewFit want;
};

TEST(FitMapView, TheLargestZoomThatFitsAndTheSelectedCardAsNearTheMiddleAsTheBoxAllows) {
  const FitCase cases[] = {
      // At zoom 1 the box is x 96..1016, y 84..140: its middle goes to the middle.
      {"fits at 100 %", two_cards(440), {1200, 600}, std::nullopt, {1.0f, {44, 188}}},
      // 920 × z px wide in 668 px of room: 0.72 is the largest hundredth that fits.
      {"zoomed out to fit", two_cards(440), {700, 400}, std::nullopt, {0.72f, {-77, 90}}},
      // The right card's middle (952) would go to 600, but the left card would leave the room:
      // the box's left edge stops at the margin.
      {"selected card as near the middle as the box allows",
       two_cards(440),
       {1200, 600},
       2u,
       {1.0f, {-80, 188}}},
      // 5000 units apart no zoom fits: the smallest, 60 %, with the selected card (x 1236 on the
      // canvas at scale 0.38 × 0.6, 76.8 px wide) in the middle.
      {"nothing fits", two_cards(5000), {400, 300}, 2u, {0.6f, {-1074, 40}}},
      {"no cards", {}, {400, 300}, std::nullopt, {1.0f, {0, 0}}},
  };
  for (const FitCase& c : cases) {
    const MapViewFit fit = fit_map_view(c.cards, {}, c.visible, c.selected);
    EXPECT_FLOAT_EQ(fit.zoom, c.want.zoom) << c.name;
    EXPECT_EQ(fit.pan, c.want.pan) << c.name;
  }
}

// A column of nine cards 61 px apart at the smallest zoom (267.5 units at the scale's floor), the
// fifth selected, on a board 276 px high: centred on it, the board shows three cards whole; moved
// by 10 px, four, with the selected card still within half a card of the middle.
TEST(FitMapView, MostInViewMovesOnToTheMostWholeCards) {
  std::vector<PhysicsNode> column;
  for (std::uint32_t i = 0; i < 9; ++i) {
    column.push_back(PhysicsNode{"a", "File", 0, static_cast<float>(i) * 267.5f, i + 1, 0});
  }
  const ui::Size visible{400, 276};
  auto whole = [&](const MapViewFit& fit) {
    const ArchBoardExtent extent = board_extent(column, {}, fit.zoom);
    const ArchBoardGeometry g = compute_board_geometry(column, extent, fit.zoom, fit.pan, {});
    std::size_t n = 0;
    for (const auto& [id, at] : g.card_positions) {
      n += at.y >= 0 && at.y + g.card_height <= visible.height;
    }
    return n;
  };
  const MapViewFit centred = fit_map_view(column, {}, visible, 5u);
  const MapViewFit most = fit_map_view(column, {}, visible, 5u, true);
  EXPECT_FLOAT_EQ(most.zoom, 0.6f);
  EXPECT_EQ(whole(centred), 3u);
  EXPECT_EQ(whole(most), 4u);
  EXPECT_EQ(most.pan.x, centred.pan.x);
  EXPECT_FLOAT_EQ(std::abs(most.pan.y - centred.pan.y), 10);
}

}  // namespace
}  // namespace vy::app
