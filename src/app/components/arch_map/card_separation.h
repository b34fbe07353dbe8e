#pragma once
// Cards whose layout places would make them cover one another on the board are moved apart: once
// per graph sync or change of the visible set, never per frame or drag step. The result depends
// only on the cards given (same places, widths and pins, same result), and a card the user placed
// stays where it was dropped: the others make room around it.
//
// Room is measured in layout units for the largest size a card can take on the board: the board
// draws a layout unit as fit × z pixels, so a card of base width b at zoom z spans b / fit units,
// and fit is smallest at the largest board zoom. The cards are placed again until the fit of the
// placed extent is no smaller than the one they were placed for, so they stay apart at every zoom.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "app/components/arch_map/map_scope.h"
#include "app/physics/physics_graph.h"
#include "ui/geometry.h"

namespace vy::app {

struct SpacedCard {
  std::uint32_t id = 0;
  ui::Point position;    // the card's top-left in layout units
  float base_width = 0;  // its width in pixels at board zoom 1
  bool pinned = false;   // placed by the user: never moved
};

// Pixels kept free between two cards at the board zoom that draws them closest.
inline constexpr float CARD_GAP = 8;

// Where each card stands, in the order given. A card that covers none of those placed before it
// keeps its place; pinned cards are placed first and kept; any other card goes to the nearest spot
// beside a placed card where it covers none. Two pinned cards may still cover each other, and a
// card with a NaN coordinate (drawn nowhere) keeps its place and takes no room.
std::vector<ui::Point> separate_cards(std::span<const SpacedCard> cards);

// A compact board: the safe-mode slice, a few files drawn out of a whole project's layout, which
// would lie scattered across it.
struct CompactBoard {
  std::optional<std::uint32_t> centre;  // the focus
  ui::Size board;                       // the size of the board its rows fill
  std::span<const GraphEdge> joins;     // the edges drawn between its cards
};

// The separated places of the board's cards, worked out again only when the graph copies or the
// board's cards change; cards placed by the user always stand at their layout place.
class CardPlaces {
 public:
  // Moves every board node not placed by the user to its separated place. A compact board first
  // lays those nodes in rows of their own that fill its board (slice_rows), the centre first and
  // then the others by how few joins away from it they are (in board order among as many), so
  // that they stand together around it, the nearest nearest; a board of another size lays them
  // out again. Cards it held before keep their places when only its cards changed.
  void apply(std::uint64_t copies, std::vector<PhysicsNode>& board_nodes, const NodeLookup& nodes,
             const CompactBoard* compact = nullptr);
  // A compact board whose cards change keeps the places of those it held before (a press that
  // moves the slice's focus moves no card that stays); this makes the next apply lay every card
  // out again, as on opening, a mode switch or the reset.
  void lay_afresh();
  // Times the places were worked out (tests of the caching).
  std::uint64_t builds() const { return builds_; }

 private:
  std::optional<std::uint64_t> copies_;
  bool compact_ = false;
  ui::Size board_;                  // the compact board's size
  std::vector<std::uint32_t> ids_;  // the board nodes the places were worked out for
  std::unordered_map<std::uint32_t, ui::Point> places_;
  std::uint64_t builds_ = 0;
};

}  // namespace vy::app
