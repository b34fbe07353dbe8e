// Moving cards apart: cards that would cover one another get places of their own, far enough apart
// for the largest size the board draws them at; cards placed by the user stay put.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/card_separation.h"

namespace vy::app {
namespace {

// The cards drawn at board zoom z as the board draws them (before the margins and the pan).
std::vector<ui::Bounds> drawn_at(const std::vector<SpacedCard>& cards,
                                 const std::vector<ui::Point>& places, float z) {
  ArchBoardExtent e{1e9f, -1e9f, 1e9f, -1e9f, 160 * z};
  for (std::size_t i = 0; i < places.size(); ++i) {
    e.min_x = std::min(e.min_x, places[i].x), e.max_x = std::max(e.max_x, places[i].x);
    e.min_y = std::min(e.min_y, places[i].y), e.max_y = std::max(e.max_y, places[i].y);
    e.max_card_width = std::max(e.max_card_width, cards[i].base_width * z);
  }
  const float h = card_height_at(z);
  const float s = clamped_fit(e, h) * z;
  std::vector<ui::Bounds> out;
  for (std::size_t i = 0; i < places.size(); ++i) {
    out.push_back(
        {{s * (places[i].x - e.min_x), s * (places[i].y - e.min_y)}, {cards[i].base_width * z, h}});
  }
  return out;
}

std::size_t covering_pairs(const std::vector<ui::Bounds>& r) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    for (std::size_t j = i + 1; j < r.size(); ++j) n += !r[i].intersect(r[j]).empty();
  }
  return n;
}

std::vector<SpacedCard> spiral_cards(std::size_t n) {
  std::vector<SpacedCard> cards;
  for (std::size_t i = 0; i < n; ++i) {
    float x = 0, y = 0;
    spiral_position(i, x, y);
    cards.push_back({static_cast<std::uint32_t>(i), {x, y}, 128.0f + float(i % 5) * 28, false});
  }
  return cards;
}

TEST(CardSeparation, SpiralPlacesNoLongerCoverOneAnotherAtAnyBoardZoom) {
  for (std::size_t n : {2u, 20u, 180u}) {
    const auto cards = spiral_cards(n);
    std::vector<ui::Point> raw;
    for (const SpacedCard& c : cards) raw.push_back(c.position);
    ASSERT_GT(covering_pairs(drawn_at(cards, raw, 1.0f)), 0u) << n;

    const std::vector<ui::Point> placed = separate_cards(cards);
    for (float z : {0.6f, 0.75f, 1.0f, 1.33f, 1.6f}) {
      EXPECT_EQ(covering_pairs(drawn_at(cards, placed, z)), 0u) << n << " cards at zoom " << z;
    }
    EXPECT_EQ(separate_cards(cards), placed) << "the same cards give the same places";
    EXPECT_EQ(placed[0].x, cards[0].position.x) << "the first card keeps its place";
  }
}

TEST(CardSeparation, PinnedCardsStayAndOthersMakeRoomAroundThem) {
  auto cards = spiral_cards(40);
  cards[7].pinned = true;
  cards[7].position = cards[3].position;  // dropped onto another card
  cards[9].position = {NAN, 0};           // drawn nowhere
  const std::vector<ui::Point> placed = separate_cards(cards);
  EXPECT_EQ(placed[7], cards[7].position);
  EXPECT_TRUE(std::isnan(placed[9].x));
  std::vector<SpacedCard> drawn;
  std::vector<ui::Point> drawn_places;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (i == 9) continue;
    drawn.push_back(cards[i]);
    drawn_places.push_back(placed[i]);
  }
  for (float z : {0.6f, 1.6f}) EXPECT_EQ(covering_pairs(drawn_at(drawn, drawn_places, z)), 0u);
}

TEST(CardSeparation, CardsThatCoverNothingKeepTheirPlaces) {
  std::vector<SpacedCard> cards{
      {1, {0, 0}, 128, false}, {2, {400, 0}, 240, false}, {3, {0, 300}, 128, false}};
  const std::vector<ui::Point> placed = separate_cards(cards);
  for (std::size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(placed[i], cards[i].position);
}

}  // namespace
}  // namespace vy::app

namespace vy::app {
namespace {

// A slice of 60 files drawn from far apart in a whole project's layout: compact, they stand
// together in rows around the centre card; a card the user dropped keeps its place; a board of
// another size lays them out again.
TEST(CardPlaces, ACompactBoardGathersItsCardsAroundTheCentre) {
  std::vector<PhysicsNode> board;
  for (std::uint32_t i = 0; i < 60; ++i) {
    PhysicsNode node;
    node.id = i;
    node.x = static_cast<float>(i) * 5000.0f;
    node.y = static_cast<float>(i % 7) * 3000.0f;
    board.push_back(node);
  }
  board[5].placed_by_user = true;
  const PhysicsNode pinned = board[5];
  CardPlaces places;
  const CompactBoard compact{40u, {}, {}};
  places.apply(1, board, {}, &compact);
  float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
  for (const PhysicsNode& n : board) {
    if (n.id == 5) continue;
    left = std::min(left, n.x);
    right = std::max(right, n.x);
    top = std::min(top, n.y);
    bottom = std::max(bottom, n.y);
  }
  // 60 cards gathered, not spread over the 295,000 units they came from.
  EXPECT_LT(right - left, 6000.0f);
  EXPECT_LT(bottom - top, 6000.0f);
  // The middle of the middle row: a card of 128 px at zoom 1 is 128 / 0.38 units wide there.
  EXPECT_NEAR(board[40].x, -128.0f / MIN_FIT_SCALE / 2, 0.01f);
  EXPECT_FLOAT_EQ(board[40].y, 0.0f);
  EXPECT_EQ(board[5], pinned);

  const std::vector<PhysicsNode> laid = board;
  places.apply(1, board, {}, &compact);
  EXPECT_EQ(places.builds(), 1u);
  const CompactBoard narrow{40u, {214, 309}, {}};
  places.apply(1, board, {}, &narrow);
  EXPECT_EQ(places.builds(), 2u);
  EXPECT_NEAR(board[40].x, -128.0f / MIN_FIT_SCALE / 2, 0.01f);
  EXPECT_NE(board, laid) << "rows two cards wide, not the canvas's";
}

// The cards joined to the centre stand beside it in the middle row, a card joined to one of them
// first in the row below, before the cards joined to none.
TEST(CardPlaces, ACompactBoardPutsTheCardsJoinedToTheCentreNearestIt) {
  std::vector<PhysicsNode> board;
  for (std::uint32_t i = 0; i < 20; ++i) {
    PhysicsNode node;
    node.id = i;
    node.x = static_cast<float>(i) * 5000.0f;
    board.push_back(node);
  }
  const std::vector<GraphEdge> joins{
      {12, 15, EdgeKind::Imports}, {15, 9, EdgeKind::Imports}, {2, 12, EdgeKind::Imports}};
  // A board whose middle row holds three cards of 128 px at zoom 1 (77 px at 60 %).
  const CompactBoard compact{15u, {300, 309}, joins};
  CardPlaces places;
  places.apply(1, board, {}, &compact);
  EXPECT_FLOAT_EQ(board[15].y, 0.0f);
  EXPECT_FLOAT_EQ(board[12].y, 0.0f);
  EXPECT_FLOAT_EQ(board[9].y, 0.0f);
  // The row below takes 2 and then the first cards in board order.
  EXPECT_GT(board[2].y, 0.0f);
  EXPECT_FLOAT_EQ(board[0].y, board[2].y);
  EXPECT_LT(board[2].x, board[0].x);
  EXPECT_NE(board[0].y, 0.0f);
}

}  // namespace
}  // namespace vy::app
