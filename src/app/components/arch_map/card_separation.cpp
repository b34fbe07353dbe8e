#include "app/components/arch_map/card_separation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/slice_rows.h"

namespace vy::app {

namespace {

// The board zooms a card can be drawn at, split into steps: over a step [a, b] a card is at most
// card_height_at(a) / a pixels tall per unit of zoom and the fit is at least its value at b.
constexpr float ZOOM_STEPS[] = {0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.2f, 1.4f, 1.6f};

// Layout units per pixel of card width, the card height and the gap in layout units: the largest
// each takes at any board zoom over the given extent.
struct Room {
  float per_width_pixel = 0;
  float height = 0;
  float gap = 0;
  bool covers(const Room& o) const {
    return per_width_pixel >= o.per_width_pixel && height >= o.height && gap >= o.gap;
  }
};

float fit_at(ArchBoardExtent extent, float max_base_width, float z) {
  extent.max_card_width = std::max(160.0f, max_base_width) * z;
  return clamped_fit(extent, card_height_at(z));
}

Room room_for(const ArchBoardExtent& extent, float max_base_width) {
  Room r;
  r.per_width_pixel = 1.0f / fit_at(extent, max_base_width, ZOOM_STEPS[std::size(ZOOM_STEPS) - 1]);
  for (std::size_t i = 0; i + 1 < std::size(ZOOM_STEPS); ++i) {
    const float a = ZOOM_STEPS[i];
    const float fit = fit_at(extent, max_base_width, ZOOM_STEPS[i + 1]);
    r.height = std::max(r.height, card_height_at(a) / a / fit);
    r.gap = std::max(r.gap, CARD_GAP / a / fit);
  }
  return r;
}

Room floor_room() {
  const float fit = MIN_FIT_SCALE;
  Room r;
  r.per_width_pixel = 1.0f / fit;
  for (std::size_t i = 0; i + 1 < std::size(ZOOM_STEPS); ++i) {
    const float a = ZOOM_STEPS[i];
    r.height = std::max(r.height, card_height_at(a) / a / fit);
    r.gap = std::max(r.gap, CARD_GAP / a / fit);
  }
  return r;
}

bool drawn(ui::Point p) {
  return !std::isnan(p.x) && !std::isnan(p.y);
}

ArchBoardExtent extent_of(std::span<const ui::Point> places) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  ArchBoardExtent e{inf, -inf, inf, -inf, 0};
  bool any = false;
  for (ui::Point p : places) {
    if (!std::isnan(p.x)) e.min_x = std::min(e.min_x, p.x), e.max_x = std::max(e.max_x, p.x);
    if (!std::isnan(p.y)) e.min_y = std::min(e.min_y, p.y), e.max_y = std::max(e.max_y, p.y);
    any = true;
  }
  if (!any || e.min_x > e.max_x) e.min_x = -100, e.max_x = 100;
  if (!any || e.min_y > e.max_y) e.min_y = -100, e.max_y = 100;
  return e;
}

// Placed cards in a grid of cells as large as the largest card with its gap, so that a test for
// cover looks at a few cells only.
class Placement {
 public:
  Placement(float cell_width, float cell_height) : cw_(cell_width), ch_(cell_height) {}

  bool covers_any(ui::Bounds r, float gap) const {
    const long x0 = cell(r.left() - gap, cw_) - 1, x1 = cell(r.right() + gap, cw_) + 1;
    const long y0 = cell(r.top() - gap, ch_) - 1, y1 = cell(r.bottom() + gap, ch_) + 1;
    for (long cx = x0; cx <= x1; ++cx) {
      for (long cy = y0; cy <= y1; ++cy) {
        auto it = cells_.find(key(cx, cy));
        if (it == cells_.end()) continue;
        for (std::size_t i : it->second) {
          const ui::Bounds& o = placed_[i];
          if (r.left() < o.right() + gap && o.left() < r.right() + gap &&
              r.top() < o.bottom() + gap && o.top() < r.bottom() + gap) {
            return true;
          }
        }
      }
    }
    return false;
  }

  void add(ui::Bounds r) {
    cells_[key(cell(r.left(), cw_), cell(r.top(), ch_))].push_back(placed_.size());
    placed_.push_back(r);
  }

  const std::vector<ui::Bounds>& placed() const { return placed_; }

 private:
  static long cell(float v, float size) { return static_cast<long>(std::floor(v / size)); }
  static std::uint64_t key(long x, long y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
           static_cast<std::uint32_t>(y);
  }
  float cw_, ch_;
  std::vector<ui::Bounds> placed_;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> cells_;
};

// The nearest place for a card of size s wanted at `want` that covers no placed card: its own when
// free, else a spot touching one placed card's side at the gap. Right of the rightmost card is
// always free, so a spot is always found.
ui::Point nearest_free(const Placement& placement, ui::Point want, ui::Size s, float gap) {
  if (!placement.covers_any({want, s}, gap)) return want;
  std::vector<ui::Point> spots;
  spots.reserve(placement.placed().size() * 4);
  for (const ui::Bounds& o : placement.placed()) {
    const float y = std::clamp(want.y, o.top() - s.height - gap, o.bottom() + gap);
    const float x = std::clamp(want.x, o.left() - s.width - gap, o.right() + gap);
    spots.push_back({o.right() + gap, y});
    spots.push_back({o.left() - s.width - gap, y});
    spots.push_back({x, o.top() - s.height - gap});
    spots.push_back({x, o.bottom() + gap});
  }
  auto distance = [&](ui::Point p) {
    const float dx = p.x - want.x, dy = p.y - want.y;
    return dx * dx + dy * dy;
  };
  std::vector<std::size_t> order(spots.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return distance(spots[a]) < distance(spots[b]);
  });
  for (std::size_t i : order) {
    if (!placement.covers_any({spots[i], s}, gap)) return spots[i];
  }
  return want;  // not reached: see above
}

std::vector<ui::Point> place(std::span<const SpacedCard> cards, const Room& room) {
  float widest = 0;
  for (const SpacedCard& c : cards) widest = std::max(widest, c.base_width);
  Placement placement(widest * room.per_width_pixel + room.gap, room.height + room.gap);
  std::vector<ui::Point> out(cards.size());
  auto size_of = [&](const SpacedCard& c) {
    return ui::Size{c.base_width * room.per_width_pixel, room.height};
  };
  for (std::size_t i = 0; i < cards.size(); ++i) {
    out[i] = cards[i].position;
    if (cards[i].pinned && drawn(out[i])) placement.add({out[i], size_of(cards[i])});
  }
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (cards[i].pinned || !drawn(out[i])) continue;
    const ui::Size s = size_of(cards[i]);
    out[i] = nearest_free(placement, out[i], s, room.gap);
    placement.add({out[i], s});
  }
  return out;
}

// Node id -> the fewest edges between it and the centre (the centre 0), for the nodes the edges
// reach from it either way.
std::unordered_map<std::uint32_t, std::size_t> hops_from(std::optional<std::uint32_t> centre,
                                                         std::span<const GraphEdge> edges) {
  std::unordered_map<std::uint32_t, std::size_t> hops;
  if (!centre) return hops;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> joined;
  for (const GraphEdge& edge : edges) {
    joined[edge.from].push_back(edge.to);
    joined[edge.to].push_back(edge.from);
  }
  hops.emplace(*centre, 0);
  std::vector<std::uint32_t> frontier{*centre};
  for (std::size_t hop = 1; !frontier.empty(); ++hop) {
    std::vector<std::uint32_t> next;
    for (std::uint32_t id : frontier) {
      auto it = joined.find(id);
      if (it == joined.end()) continue;
      for (std::uint32_t other : it->second) {
        if (hops.emplace(other, hop).second) next.push_back(other);
      }
    }
    frontier = std::move(next);
  }
  return hops;
}

}  // namespace

std::vector<ui::Point> separate_cards(std::span<const SpacedCard> cards) {
  std::vector<ui::Point> wanted;
  wanted.reserve(cards.size());
  float max_base_width = 0;
  for (const SpacedCard& c : cards) {
    wanted.push_back(c.position);
    max_base_width = std::max(max_base_width, c.base_width);
  }
  // Spreading the cards widens the extent and so shrinks the fit: place again for the room the
  // placed extent needs until it needs no more; the smallest fit there is ends it for certain.
  Room room = room_for(extent_of(wanted), max_base_width);
  for (int round = 0; round < 6; ++round) {
    std::vector<ui::Point> placed = place(cards, room);
    const Room needed = room_for(extent_of(placed), max_base_width);
    if (room.covers(needed)) return placed;
    room = Room{std::max(room.per_width_pixel, needed.per_width_pixel),
                std::max(room.height, needed.height), std::max(room.gap, needed.gap)};
  }
  return place(cards, floor_room());
}

void CardPlaces::lay_afresh() {
  ids_.clear();
  places_.clear();
  copies_.reset();
}

void CardPlaces::apply(std::uint64_t copies, std::vector<PhysicsNode>& board_nodes,
                       const NodeLookup& nodes, const CompactBoard* compact) {
  const ui::Size board = compact ? compact->board : ui::Size{};
  const bool same_cards =
      copies_ == copies && compact_ == (compact != nullptr) && board_ == board &&
      std::equal(ids_.begin(), ids_.end(), board_nodes.begin(), board_nodes.end(),
                 [](std::uint32_t id, const PhysicsNode& node) { return id == node.id; });
  if (!same_cards) {
    // The same compact board with other cards (a press moved the slice's focus): the cards it
    // still holds stay where they stood and the new ones find room around them.
    const bool keep = compact && compact_ && copies_ == copies && board_ == board;
    std::unordered_map<std::uint32_t, ui::Point> kept;
    if (keep) kept = std::move(places_);
    copies_ = copies;
    compact_ = compact != nullptr;
    board_ = board;
    ids_.clear();
    std::vector<SpacedCard> cards;
    cards.reserve(board_nodes.size());
    for (const PhysicsNode& node : board_nodes) {
      ids_.push_back(node.id);
      auto graph_node = nodes.find(node.id);
      cards.push_back(SpacedCard{
          node.id,
          {node.x, node.y},
          node_card_width(node, graph_node == nodes.end() ? nullptr : graph_node->second, 1.0f),
          node.placed_by_user});
    }
    if (compact) {
      const std::unordered_map<std::uint32_t, std::size_t> hops =
          hops_from(compact->centre, compact->joins);
      auto hops_of = [&](const SpacedCard& c) {
        auto it = hops.find(c.id);
        return it == hops.end() ? std::numeric_limits<std::size_t>::max() : it->second;
      };
      std::stable_sort(cards.begin(), cards.end(), [&](const SpacedCard& a, const SpacedCard& b) {
        return hops_of(a) < hops_of(b);
      });
      std::vector<float> widths;
      for (const SpacedCard& card : cards) {
        if (!card.pinned) widths.push_back(card.base_width);
      }
      const std::vector<ui::Point> rows = slice_rows(widths, compact->board);
      // The rows are moved so that the nearest card the board already held lands where it stood.
      std::optional<ui::Point> shift;
      std::size_t rank = 0;
      for (SpacedCard& card : cards) {
        if (card.pinned) continue;
        const ui::Point row = rows[rank++];
        if (auto it = kept.find(card.id); it != kept.end()) {
          if (!shift) shift = it->second - row;
          card.position = it->second;
          card.pinned = true;  // for the separation only: it never moves
        } else {
          card.position = row;
        }
      }
      if (shift) {
        for (SpacedCard& card : cards) {
          if (card.pinned) continue;
          card.position = card.position + *shift;
        }
      }
    }
    const std::vector<ui::Point> placed = separate_cards(cards);
    places_.clear();
    for (std::size_t i = 0; i < cards.size(); ++i) places_.emplace(cards[i].id, placed[i]);
    ++builds_;
  }
  for (PhysicsNode& node : board_nodes) {
    if (node.placed_by_user) continue;
    if (auto it = places_.find(node.id); it != places_.end()) {
      node.x = it->second.x;
      node.y = it->second.y;
    }
  }
}

}  // namespace vy::app
