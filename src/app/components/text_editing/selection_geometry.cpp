// Selection rectangles and carets.

#include "app/components/text_editing/selection_geometry.h"

#include <algorithm>

namespace vy::app {
namespace {

// The rectangle over bytes [from, to) of a row, or nothing when they are the same.
std::optional<ui::Bounds> row_part(const PaintedLines& rows, std::size_t row, std::size_t from,
                                   std::size_t to, RowPlacement placement) {
  // The callers clamp the selection to the row, so a row it misses arrives with from past to:
  // selection [2, 5) against a row at [8, 12) gives 8 and 5. Returning here also keeps such a pair
  // from being measured.
  if (from >= to) return std::nullopt;
  const RowGeometry line = rows.geometry(row);
  const std::size_t start = rows.line_start(row);
  // Geometry takes offsets counted from the row's own start. Both callers pass from as at least
  // the row's start, so the unsigned subtraction cannot wrap.
  const float left = line.x_for_index(from - start);
  const float right = line.x_for_index(to - start);
  return ui::Bounds{{placement.origin.x + left,
                     placement.origin.y + static_cast<float>(row) * placement.line_height},
                    {right - left, placement.line_height}};
}

ui::Bounds caret_at(const PaintedLines& rows, std::size_t row, std::size_t offset,
                    RowPlacement placement) {
  const std::size_t start = rows.line_start(row);
  // An offset before the row's start is drawn at the row's left edge; without the test the
  // unsigned difference would wrap to a huge index.
  const float x = rows.geometry(row).x_for_index(offset > start ? offset - start : 0);
  return {{placement.origin.x + x,
           placement.origin.y + static_cast<float>(row) * placement.line_height},
          {kCaretWidth, placement.line_height}};
}

}  // namespace

std::vector<ui::Bounds> code_selection_rects(const PaintedLines& rows, std::string_view text,
                                             ByteRange selection, RowPlacement placement,
                                             std::size_t first_row, std::size_t end_row) {
  std::vector<ui::Bounds> rects;
  if (selection.empty()) return rects;
  const std::size_t from_row =
      std::max(row_of_offset(rows.line_starts, selection.start), first_row);
  // The +1 makes the bound exclusive while still including the row that holds the selection's end.
  // Capping at rows.count keeps the loop from asking for the geometry of rows the paint has no
  // shaped line for.
  const std::size_t to_row =
      std::min({row_of_offset(rows.line_starts, selection.end) + 1, rows.count, end_row});
  for (std::size_t row = from_row; row < to_row; ++row) {
    const std::size_t start = rows.line_start(row);
    const std::size_t end = line_end_of_row(text, rows.line_starts, row);
    // With "ab\ncd" and selection [1, 4), row 0 gives bytes [1, 2), leaving out its line feed, and
    // row 1 gives [3, 4).
    if (auto rect = row_part(rows, row, std::max(selection.start, start),
                             std::min(selection.end, end), placement)) {
      rects.push_back(*rect);
    }
  }
  return rects;
}

std::optional<ui::Bounds> code_caret_rect(const PaintedLines& rows, ByteRange selection,
                                          RowPlacement placement) {
  if (!selection.empty()) return std::nullopt;
  const std::size_t row = row_of_offset(rows.line_starts, selection.end);
  // A caret on a row past the painted ones gets no rectangle, which also covers the time before
  // the first paint, when count is 0.
  if (row >= rows.count) return std::nullopt;
  return caret_at(rows, row, selection.end, placement);
}

std::vector<ui::Bounds> text_selection_rects(const PaintedLines& rows, std::size_t text_length,
                                             ByteRange selection, RowPlacement placement) {
  std::vector<ui::Bounds> rects;
  if (selection.empty()) return rects;
  for (std::size_t row = 0; row < rows.count; ++row) {
    const std::size_t start = rows.line_start(row);
    // With lines starting at 0 and 5, a text length of 9 and selection [3, 7), the rectangles
    // cover [3, 5) and [5, 7), with no gap at the wrap.
    const std::size_t end = row + 1 < rows.count ? rows.line_start(row + 1) : text_length;
    if (auto rect = row_part(rows, row, std::max(selection.start, start),
                             std::min(selection.end, end), placement)) {
      rects.push_back(*rect);
    }
  }
  return rects;
}

std::optional<ui::Bounds> text_caret_rect(const PaintedLines& rows, ByteRange selection,
                                          RowPlacement placement) {
  if (!selection.empty() || rows.count == 0) return std::nullopt;
  // Only the starts of painted lines are searched, and the result is capped at the last of them,
  // so an offset beyond them still shows a caret there. The subtraction of 1 relies on the zero
  // count having returned above.
  const std::size_t row =
      std::min(row_of_offset(rows.line_starts.first(std::min(rows.line_starts.size(), rows.count)),
                             selection.end),
               rows.count - 1);
  return caret_at(rows, row, selection.end, placement);
}

}  // namespace vy::app
