// Hit-testing over the last paint.

#include "app/components/text_editing/painted_lines.h"

#include <algorithm>
#include <cmath>

namespace vy::app {
namespace {

// Row height for code_bounds_for_range while there are no painted bounds to derive one from.
constexpr float kRowHeightWithoutBounds = 18;

// floor((y - top) / row height), a negative value counting as 0, clamped to the last row.
std::size_t row_at(const PaintedLines& painted, const ui::Bounds& bounds, float y) {
  // Rows are taken as equally high. With a top of 100, a height of 200 and 10 rows, y = 145 gives
  // floor(45 / 20) = row 2. Callers must rule out a count of 0 first, or the count - 1 below would
  // wrap.
  const float row_height =
      bounds.size.height / static_cast<float>(std::max<std::size_t>(painted.count, 1));
  const float row = row_height > 0 ? std::floor((y - bounds.top()) / row_height) : 0;
  if (!(row > 0)) return 0;
  return std::min(static_cast<std::size_t>(row), painted.count - 1);
}

}  // namespace

// A row may be shaped only in part: line then covers the row's bytes from start to start plus its
// length, both ends included, and outside answers for the rest. Without outside, line answers for
// every index.
bool RowGeometry::shapes_index(std::size_t index) const {
  return outside == nullptr || (index >= start && index <= start + line->text().size());
}

bool RowGeometry::shapes_x(float at) const {
  return outside == nullptr || (at >= x && at <= x + line->width());
}

float RowGeometry::x_for_index(std::size_t index) const {
  if (!shapes_index(index)) return outside->x_for_index(index);
  // Translates between the row and its shaped part: with start 1000 and x 7000, index 1010 is the
  // part's index 10, and 7000 is added to the position found there.
  return x + line->x_for_index(index - start);
}

std::size_t RowGeometry::closest_index_for_x(float at) const {
  if (!shapes_x(at)) return outside->closest_index_for_x(at);
  return start + line->closest_index_for_x(at - x);
}

std::optional<std::size_t> RowGeometry::index_for_x(float at) const {
  if (shapes_x(at)) {
    const std::optional<std::size_t> index = line->index_for_x(at - x);
    // The line may find no character even though the position lies within its span. With an
    // outside the search goes on there; without one there is no answer.
    if (index || outside == nullptr) return index ? std::optional(start + *index) : std::nullopt;
  }
  if (at < 0) return std::nullopt;
  // The closest index exists for positions beyond the text too, so misses are sorted out by hand:
  // a negative position above, and an index at the row's end below.
  const std::size_t index = outside->closest_index_for_x(at);
  if (index >= outside->length()) return std::nullopt;
  return index;
}

RowGeometry PaintedLines::geometry(std::size_t row) const {
  if (part) {
    if (std::optional<RowGeometry> shaped_part = part(row)) return *shaped_part;
  }
  // The geometry points at the painted line, so it must not be used after the painted lines change
  // or go away.
  return RowGeometry{&line(row)};
}

std::size_t code_index_for_mouse_position(const PaintedLines& painted, ui::Point position,
                                          std::size_t limit) {
  if (!painted.bounds || painted.count == 0) return 0;
  // A position above or below the rows falls on the first or last one, so a drag outside the code
  // still follows the pointer's column.
  const std::size_t row = row_at(painted, *painted.bounds, position.y);
  const std::size_t index =
      painted.geometry(row).closest_index_for_x(position.x - painted.bounds->left());
  return std::min(painted.line_start(row) + index, limit);
}

std::optional<ui::Bounds> code_bounds_for_range(const PaintedLines& painted, ByteRange range,
                                                const ui::Bounds& element) {
  if (painted.count == 0) return std::nullopt;
  const std::size_t start_row = row_of_offset(painted.line_starts, range.start);
  // One past the last row touched. A range over rows 2 to 4 with rows of 18 px is 54 px high, and
  // it reaches from the start's x to the element's right edge.
  const std::size_t end_rows = row_of_offset(painted.line_starts, range.end) + 1;
  if (start_row >= painted.count) return std::nullopt;
  const float row_height = painted.bounds
                               ? painted.bounds->size.height / static_cast<float>(painted.count)
                               : kRowHeightWithoutBounds;
  const std::size_t row_start = painted.line_start(start_row);
  // The comparison guards the unsigned subtraction, which would wrap if the start lay before the
  // row's first byte.
  const float x = painted.geometry(start_row).x_for_index(
      range.start > row_start ? range.start - row_start : 0);
  return ui::Bounds{
      {element.left() + x, element.top() + static_cast<float>(start_row) * row_height},
      {element.size.width - x, static_cast<float>(end_rows - start_row) * row_height}};
}

std::optional<std::size_t> code_character_index_for_point(const PaintedLines& painted,
                                                          ui::Point point) {
  if (!painted.bounds || !painted.bounds->contains(point)) return std::nullopt;
  // With no rows painted, a point inside the bounds maps to index 0.
  if (painted.count == 0) return 0;
  const std::size_t row = row_at(painted, *painted.bounds, point.y);
  const std::optional<std::size_t> index =
      painted.geometry(row).index_for_x(point.x - painted.bounds->left());
  if (!index) return std::nullopt;
  return painted.line_start(row) + *index;
}

std::size_t text_index_for_mouse_position(const PaintedLines& painted, ui::Point position,
                                          std::size_t limit) {
  if (limit == 0 || !painted.bounds || painted.count == 0) return 0;
  // Unlike the code variant, a position above the text means its beginning and one below it means
  // its end, whatever the column.
  if (position.y < painted.bounds->top()) return 0;
  if (position.y >= painted.bounds->bottom()) return limit;
  const std::size_t row = row_at(painted, *painted.bounds, position.y);
  const std::size_t index =
      painted.geometry(row).closest_index_for_x(position.x - painted.bounds->left());
  return std::min(painted.line_start(row) + index, limit);
}

std::optional<ui::Bounds> text_bounds_for_range(const PaintedLines& painted, ByteRange range,
                                                const ui::Bounds& element, std::size_t limit) {
  if (painted.count == 0) return std::nullopt;
  const float row_height = element.size.height / static_cast<float>(painted.count);
  // The first row that holds the range's start, its end included (a start at a wrap point is on
  // the line before): the one before the first later row starting at or after it, found by
  // bisection, not by walking the rows of a long text.
  const std::size_t listed = std::min(painted.count, painted.line_starts.size());
  // At least 1, so that the subtraction below cannot wrap. With rows starting at 0, 10 and 20 and
  // a range starting at 10, the bound is row 1 and the search begins at row 0, whose end of 10
  // holds the start.
  const std::size_t later =
      std::max<std::size_t>(painted.line_starts.first(listed).lower_bound(range.start), 1);
  for (std::size_t row = std::min(later, painted.count) - 1; row < painted.count; ++row) {
    const std::size_t start = painted.line_start(row);
    // The last row has no successor to end it, so the limit does.
    const std::size_t end = row + 1 < painted.count ? painted.line_start(row + 1) : limit;
    if (range.start < start || range.start > end) continue;
    const RowGeometry line = painted.geometry(row);
    const float left = line.x_for_index(range.start - start);
    // The range is cut at the row's end, so only its first row is measured: with the rows above, 5
    // to 25 gives the bounds of 5 to 10.
    const float right = line.x_for_index(std::min(range.end, end) - start);
    return ui::Bounds{{element.left() + left, element.top() + static_cast<float>(row) * row_height},
                      {right - left, row_height}};
  }
  return std::nullopt;
}

std::optional<std::size_t> text_character_index_for_point(const PaintedLines& painted,
                                                          ui::Point point, std::size_t limit) {
  if (!painted.bounds || !painted.bounds->contains(point)) return std::nullopt;
  // No rows means no index here, where code_character_index_for_point answers 0.
  if (painted.count == 0) return std::nullopt;
  const std::size_t row = row_at(painted, *painted.bounds, point.y);
  const std::optional<std::size_t> index =
      painted.geometry(row).index_for_x(point.x - painted.bounds->left());
  if (!index) return std::nullopt;
  return std::min(painted.line_start(row) + *index, limit);
}

}  // namespace vy::app
