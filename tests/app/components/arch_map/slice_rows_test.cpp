// The safe-mode slice in rows: drawn at the smallest zoom with the board scale at its floor (as a
// slice of many cards is), its rows fill a board of the size given around the first card, which
// stands in the middle of the middle row, and no two cards come nearer than the gap at any zoom.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/card_separation.h"
#include "app/components/arch_map/slice_rows.h"

namespace vy::app {
namespace {

// The cards as the smallest zoom draws them at the scale's floor, the first card's middle at
// (0, 0).
std::vector<ui::Bounds> drawn(const std::vector<float>& widths,
                              const std::vector<ui::Point>& places) {
  const float per_unit = MIN_FIT_SCALE * MIN_BOARD_ZOOM;
  std::vector<ui::Bounds> out;
  for (std::size_t i = 0; i < places.size(); ++i) {
    out.push_back({{places[i].x * per_unit, places[i].y * per_unit},
                   {widths[i] * MIN_BOARD_ZOOM, card_height_at(MIN_BOARD_ZOOM)}});
  }
  const ui::Point middle{out[0].left() + out[0].size.width / 2,
                         out[0].top() + out[0].size.height / 2};
  for (ui::Bounds& b : out) b.origin = {b.left() - middle.x, b.top() - middle.y};
  return out;
}

// The cards wholly inside a board of `board`'s size centred on the first card.
std::size_t whole_around_first(const std::vector<ui::Bounds>& cards, ui::Size board) {
  const ui::Bounds view{{-board.width / 2, -board.height / 2}, board};
  return static_cast<std::size_t>(std::ranges::count_if(cards, [&](const ui::Bounds& c) {
    return c.left() >= view.left() && c.right() <= view.right() && c.top() >= view.top() &&
           c.bottom() <= view.bottom();
  }));
}

struct RowsCase {
  const char* name;
  ui::Size board;
  std::size_t in_middle_row;  // of 180 cards 96 px wide at the smallest zoom
  std::size_t in_other_rows;
  std::size_t whole_around_first;
};

TEST(SliceRows, RowsAsWideAsTheBoardAroundTheFirstCard) {
  const RowsCase cases[] = {
      // 7 cards of 96 px and 9 px gaps reach 366 px either side of the middle one's middle.
      {"the board beside the inspector at 1920 x 1080", {904, 769}, 7, 8, 7 + 10 * 8},
      // One card in the middle: 48 + 9 + 96 > 106. Two in a row: 201 <= 212.
      {"the board beside the inspector at 1024 x 700", {214, 309}, 1, 2, 1 + 4 * 2},
      {"a board one card wide", {120, 309}, 1, 1, 5},
  };
  const std::vector<float> widths(180, 160.0f);
  for (const RowsCase& c : cases) {
    const std::vector<ui::Bounds> cards = drawn(widths, slice_rows(widths, c.board));
    std::vector<std::size_t> per_row;
    float row_y = NAN;
    for (const ui::Bounds& card : cards) {
      EXPECT_GE(card.left(), -(c.board.width - 2) / 2 - 0.01f) << c.name;
      EXPECT_LE(card.right(), (c.board.width - 2) / 2 + 0.01f) << c.name;
      if (card.top() != row_y) per_row.push_back(0);
      row_y = card.top();
      ++per_row.back();
    }
    EXPECT_EQ(per_row.front(), c.in_middle_row) << c.name;
    EXPECT_EQ(per_row[1], c.in_other_rows) << c.name;
    // Rows below and above the middle one in turn, 61 px apart.
    EXPECT_NEAR(cards[c.in_middle_row].top() - cards[0].top(), 61, 0.01) << c.name;
    EXPECT_NEAR(cards[c.in_middle_row + c.in_other_rows].top() - cards[0].top(), -61, 0.01)
        << c.name;
    EXPECT_EQ(whole_around_first(cards, c.board), c.whole_around_first) << c.name;
  }
}

// Cards of labels of every length: the rows keep the gap at every zoom, so separating the cards
// moves none of them.
TEST(SliceRows, CardsOfEveryWidthNeedNoSeparation) {
  std::vector<float> widths;
  for (int i = 0; i < 180; ++i) widths.push_back(128.0f + static_cast<float>((i * 37) % 113));
  for (const ui::Size board : {ui::Size{904, 769}, ui::Size{214, 276}, ui::Size{}}) {
    const std::vector<ui::Point> places = slice_rows(widths, board);
    std::vector<SpacedCard> cards;
    for (std::size_t i = 0; i < places.size(); ++i) {
      cards.push_back({static_cast<std::uint32_t>(i), places[i], widths[i], false});
    }
    EXPECT_EQ(separate_cards(cards), places) << board.width << " x " << board.height;
  }
}

// A slice of a dozen files on a wide board stands as a block of about the board's shape, not a
// row or two as wide as the board.
TEST(SliceRows, AFewCardsTakeTheBoardsShape) {
  const std::vector<float> widths(12, 160.0f);
  const std::vector<ui::Bounds> cards = drawn(widths, slice_rows(widths, {904, 769}));
  float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (const ui::Bounds& c : cards) {
    left = std::min(left, c.left()), right = std::max(right, c.right());
    top = std::min(top, c.top()), bottom = std::max(bottom, c.bottom());
  }
  const float aspect = (right - left) / (bottom - top);
  EXPECT_GT(aspect, 904.0f / 769 / 2);
  EXPECT_LT(aspect, 904.0f / 769 * 2);
}

}  // namespace
}  // namespace vy::app
