#include "app/components/arch_map/slice_rows.h"

#include <algorithm>
#include <cmath>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/card_separation.h"

namespace vy::app {

namespace {

// A pixel more than the gap, so that rounding never makes neighbours cover one another by a hair
// (which would send one of them elsewhere when the cards are separated).
constexpr float ROW_GAP = CARD_GAP + 1;

// The row that takes cards at this turn: the middle one, then below and above it in turn.
float row_at(std::size_t turn) {
  const auto k = static_cast<float>((turn + 1) / 2);
  return turn % 2 == 1 ? k : -k;
}

}  // namespace

std::vector<ui::Point> slice_rows(std::span<const float> base_widths, ui::Size board) {
  const std::size_t n = base_widths.size();
  std::vector<ui::Point> px(n);
  if (n == 0) return px;
  if (board.width <= 0 || board.height <= 0) board = {BOARD_CANVAS_WIDTH, BOARD_CANVAS_HEIGHT};
  const float z = MIN_BOARD_ZOOM;
  const float height = card_height_at(z);
  std::vector<float> widths;
  widths.reserve(n);
  float area = 0, widest = 0;
  for (float base : base_widths) {
    widths.push_back(base * z);
    widest = std::max(widest, widths.back());
    area += (widths.back() + ROW_GAP) * (height + ROW_GAP);
  }
  // How far a row reaches either side of the focus: two pixels short of half the board, for the
  // cards' whole pixels, or, when that is narrower, half a block of the board's shape and half the
  // widest card (the middle row's focus stands alone in its middle).
  const float half =
      std::min((board.width - 2) / 2, (std::sqrt(area * board.width / board.height) + widest) / 2);

  // The middle row grows from the focus outwards, right and left in turn, each card on the other
  // side when its own has no room for it.
  float right = widths[0] / 2, left = widths[0] / 2;
  std::vector<std::size_t> to_left, to_right;
  std::size_t next = 1;
  for (bool right_turn = true; next < n; ++next) {
    const float need = ROW_GAP + widths[next];
    bool on_right = right_turn;
    if ((on_right ? right : left) + need > half) on_right = !on_right;
    if ((on_right ? right : left) + need > half) break;
    (on_right ? right : left) += need;
    (on_right ? to_right : to_left).push_back(next);
    right_turn = !on_right;
  }
  auto lay_row = [&](std::span<const std::size_t> row, float x, float y) {
    for (std::size_t c : row) {
      px[c] = {x, y};
      x += widths[c] + ROW_GAP;
    }
  };
  std::vector<std::size_t> middle(to_left.rbegin(), to_left.rend());
  middle.push_back(0);
  middle.insert(middle.end(), to_right.begin(), to_right.end());
  lay_row(middle, -left, 0);

  // The other rows: as many cards as a row holds, centred under the focus.
  for (std::size_t turn = 1; next < n; ++turn) {
    std::vector<std::size_t> row{next};
    float width = widths[next++];
    while (next < n && width + ROW_GAP + widths[next] <= 2 * half) {
      width += ROW_GAP + widths[next];
      row.push_back(next++);
    }
    lay_row(row, -width / 2, row_at(turn) * (height + ROW_GAP));
  }

  // Pixels at the smallest zoom to layout units at the board scale's floor.
  const float per_unit = MIN_FIT_SCALE * z;
  for (ui::Point& p : px) p = {p.x / per_unit, p.y / per_unit};
  return px;
}

}  // namespace vy::app
