#pragma once
// The selection rectangles and the caret of a paint, in window coordinates, from the shaped
// displayed lines. A line break has no width, so a row whose only selected part is its line break
// gets no rectangle. Only an empty selection has a caret; whether it is painted (focus) is the
// input's call.

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "app/components/text_editing/painted_lines.h"
#include "app/components/text_editing/text_offsets.h"
#include "ui/color.h"
#include "ui/geometry.h"

namespace vy::app {

inline constexpr ui::Rgba kSelectionColor = ui::rgba(0x5B8CFF88);
inline constexpr float kCaretWidth = 2.0f;

// Where the rows are painted: row r's top-left corner is (origin.x, origin.y + r × line_height).
struct RowPlacement {
  ui::Point origin;
  float line_height = 0;
};

// Code input: rows of `text` split at "\n", each ending at its line end (before a CR LF pair); one
// rectangle per shaped row from the selection's first row to its last, limited to the rows
// [first_row, end_row) when only those are painted.
std::vector<ui::Bounds> code_selection_rects(
    const PaintedLines& rows, std::string_view text, ByteRange selection, RowPlacement placement,
    std::size_t first_row = 0, std::size_t end_row = std::numeric_limits<std::size_t>::max());
std::optional<ui::Bounds> code_caret_rect(const PaintedLines& rows, ByteRange selection,
                                          RowPlacement placement);

// Text input: display lines from wrapping, each running to the next line's start (the text's
// length on the last), so a caret at a wrap point shows at the next line's start.
std::vector<ui::Bounds> text_selection_rects(const PaintedLines& rows, std::size_t text_length,
                                             ByteRange selection, RowPlacement placement);
std::optional<ui::Bounds> text_caret_rect(const PaintedLines& rows, ByteRange selection,
                                          RowPlacement placement);

}  // namespace vy::app
