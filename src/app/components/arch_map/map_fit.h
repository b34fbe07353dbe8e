#pragma once
// Where the view stands when the map opens, switches mode or is reset: the board zoom is the
// largest, up to 100 %, at which the bounding box of the cards fits the part of the board they are
// seen in (down to the smallest zoom the board draws at), and the pan puts the selected card as
// near the middle as the box allows (the box's middle without a selected card). A box that does
// not fit even at the smallest zoom is centred on the selected card (or on its own middle); with
// `most_in_view` (the safe-mode slice, a board of rows) the pan along an axis the box does not fit
// moves on from there by up to half a card's height or width, as far as shows the most cards whole,
// so that a board a few rows high shows every row it holds.

#include <cstdint>
#include <optional>
#include <span>

#include "app/components/arch_map/map_scope.h"
#include "app/physics/physics_graph.h"
#include "ui/geometry.h"

namespace vy::app {

// Room kept free between the cards and the edges of the visible area.
inline constexpr float FIT_MARGIN = 16;

struct MapViewFit {
  float zoom = 1;
  ui::Point pan;
  friend bool operator==(const MapViewFit&, const MapViewFit&) = default;
};

// `visible` is the part of the board the cards are seen in, in canvas pixels before the pan (the
// canvas's top-left at its top-left). No cards give zoom 1 and no pan.
MapViewFit fit_map_view(std::span<const PhysicsNode> board_nodes, const NodeLookup& nodes,
                        ui::Size visible, std::optional<std::uint32_t> selected,
                        bool most_in_view = false);

}  // namespace vy::app
