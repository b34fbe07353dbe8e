#include "app/components/arch_map/map_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/board_geometry.h"

namespace vy::app {

namespace {

// The board zooms tried, in hundredths, from 100 % down to the smallest the board draws at.
constexpr int LARGEST_FIT_ZOOM = 100;
constexpr int SMALLEST_FIT_ZOOM = 60;

ui::Bounds cards_box(const ArchBoardGeometry& g) {
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const auto& [id, at] : g.card_positions) {
    if (std::isnan(at.x) || std::isnan(at.y)) continue;
    const ui::Size size = g.card_sizes.at(id);
    left = std::min(left, at.x);
    top = std::min(top, at.y);
    right = std::max(right, at.x + size.width);
    bottom = std::max(bottom, at.y + size.height);
  }
  if (left > right) return {};
  return {{left, top}, {right - left, bottom - top}};
}

// The pan along one axis: `want` (the selected card or the box at the middle of the room), moved
// only as far as keeping the box [lo, hi) inside the room [room_lo, room_hi) needs.
float axis_pan(float lo, float hi, float room_lo, float room_hi, float want) {
  const float least = room_lo - lo, most = room_hi - hi;
  return least <= most ? std::clamp(want, least, most) : want;
}

// The cards wholly inside the visible area with the pan.
std::size_t whole_in_view(const ArchBoardGeometry& g, ui::Point pan, ui::Size visible) {
  std::size_t n = 0;
  for (const auto& [id, at] : g.card_positions) {
    const ui::Size size = g.card_sizes.at(id);
    const float x = at.x + pan.x, y = at.y + pan.y;
    n += x >= 0 && y >= 0 && x + size.width <= visible.width && y + size.height <= visible.height;
  }
  return n;
}

// Along one axis (y when `vertical`), the whole-pixel pan within `reach` of `pan`'s that shows the
// most cards whole, the nearest to it of those (the smaller of two as near): the pans that bring
// a card's near edge to the area's near edge or its far edge to the far one are the ones where the
// count changes.
float fill_axis(const ArchBoardGeometry& g, ui::Point pan, ui::Size visible, bool vertical,
                float reach) {
  const float along = vertical ? pan.y : pan.x;
  const float room = vertical ? visible.height : visible.width;
  std::vector<float> tries{along};
  for (const auto& [id, at] : g.card_positions) {
    const float lo = vertical ? at.y : at.x;
    const float size = vertical ? g.card_sizes.at(id).height : g.card_sizes.at(id).width;
    for (const float p : {std::ceil(-lo), std::floor(room - lo - size)}) {
      if (std::abs(p - along) <= reach) tries.push_back(p);
    }
  }
  float best = along;
  std::size_t most = 0;
  for (const float p : tries) {
    const ui::Point at = vertical ? ui::Point{pan.x, p} : ui::Point{p, pan.y};
    const std::size_t n = whole_in_view(g, at, visible);
    const float off = std::abs(p - along), best_off = std::abs(best - along);
    if (n > most || (n == most && (off < best_off || (off == best_off && p < best)))) {
      most = n;
      best = p;
    }
  }
  return best;
}

}  // namespace

MapViewFit fit_map_view(std::span<const PhysicsNode> board_nodes, const NodeLookup& nodes,
                        ui::Size visible, std::optional<std::uint32_t> selected,
                        bool most_in_view) {
  MapViewFit fit;
  if (board_nodes.empty()) return fit;
  // A margin never takes more than a quarter of the room.
  const float mx = std::min(FIT_MARGIN, visible.width / 4);
  const float my = std::min(FIT_MARGIN, visible.height / 4);
  const ui::Size room{visible.width - 2 * mx, visible.height - 2 * my};

  ArchBoardGeometry geometry;
  ui::Bounds box;
  for (int step = LARGEST_FIT_ZOOM; step >= SMALLEST_FIT_ZOOM; --step) {
    fit.zoom = static_cast<float>(step) / 100.0f;
    const ArchBoardExtent extent = board_extent(board_nodes, nodes, fit.zoom);
    geometry = compute_board_geometry(board_nodes, extent, fit.zoom, {0, 0}, nodes);
    box = cards_box(geometry);
    if (box.size.width <= room.width && box.size.height <= room.height) break;
  }

  ui::Point middle{box.left() + box.size.width / 2, box.top() + box.size.height / 2};
  ui::Size card{geometry.default_card_width, geometry.card_height};
  if (selected) {
    auto at = geometry.card_positions.find(*selected);
    if (at != geometry.card_positions.end() && !std::isnan(at->second.x) &&
        !std::isnan(at->second.y)) {
      card = geometry.card_sizes.at(*selected);
      middle = {at->second.x + card.width / 2, at->second.y + card.height / 2};
    }
  }
  fit.pan = {
      axis_pan(box.left(), box.right(), mx, mx + room.width, visible.width / 2 - middle.x),
      axis_pan(box.top(), box.bottom(), my, my + room.height, visible.height / 2 - middle.y)};
  // Whole pixels, as the board places its content layer.
  fit.pan = {std::round(fit.pan.x), std::round(fit.pan.y)};
  if (most_in_view) {
    if (box.size.height > room.height) {
      fit.pan.y = fill_axis(geometry, fit.pan, visible, true, card.height / 2);
    }
    if (box.size.width > room.width) {
      fit.pan.x = fill_axis(geometry, fit.pan, visible, false, card.width / 2);
    }
  }
  return fit;
}

}  // namespace vy::app
