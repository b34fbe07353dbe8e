#pragma once
// Hit-testing and input-method geometry over what the last paint left: the shaped displayed lines,
// their line starts and the painted bounds. The code input's rules and the text input's differ (the
// text input's element is one line tall whatever its wrapping), so each has its own functions.
// Offsets here are byte offsets into the displayed text; a masked text input maps them to and from
// its content (single_line_text.h), and the input-method answers convert to UTF-16 afterwards.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "app/components/text_editing/text_offsets.h"
#include "ui/geometry.h"
#include "ui/text.h"

namespace vy::app {

// A long row's places beyond the part of it that is shaped: counted, not shaped.
class RowOutsideShape {
 public:
  virtual ~RowOutsideShape() = default;
  virtual std::size_t length() const = 0;  // the row's bytes
  virtual float x_for_index(std::size_t index) const = 0;
  virtual std::size_t closest_index_for_x(float x) const = 0;
};

// Where a row's offsets lie: a shaped line for the whole row, or, for a long row, the shaped part
// of it around what is shown (its bytes from `start`, drawn from `x`) and the counted places
// beyond that part. Offsets are the row's own.
struct RowGeometry {
  const ui::ShapedLine* line = nullptr;
  std::size_t start = 0;
  float x = 0;
  const RowOutsideShape* outside = nullptr;

  // As ui::ShapedLine's.
  float x_for_index(std::size_t index) const;
  std::size_t closest_index_for_x(float x) const;
  std::optional<std::size_t> index_for_x(float x) const;

 private:
  bool shapes_index(std::size_t index) const;
  bool shapes_x(float at) const;
};

struct PaintedLines {
  std::size_t count = 0;  // shaped lines of the last paint; 0 before the first
  // The shaped line of a row below `count`; it may shape the row on demand.
  std::function<const ui::ShapedLine&(std::size_t row)> line;
  LineStarts line_starts;
  std::optional<ui::Bounds> bounds;  // where the text was painted last
  // Rows shaped only in part (a code input's long rows): their geometry, used instead of `line`
  // for the rows it gives one for.
  std::function<std::optional<RowGeometry>(std::size_t row)> part;

  // The start of a row, 0 when the list is shorter.
  std::size_t line_start(std::size_t row) const {
    return row < line_starts.size() ? line_starts[row] : 0;
  }
  // The row's geometry: its part when it has one, else its shaped line.
  RowGeometry geometry(std::size_t row) const;
};

// Code input. The offset under a position, not beyond `limit` (the content's length, so 0 while the
// placeholder is shown).
std::size_t code_index_for_mouse_position(const PaintedLines& painted, ui::Point position,
                                          std::size_t limit);
// The candidate-window rectangle for a range: from its start to the element's right edge, down
// over the rows of the range.
std::optional<ui::Bounds> code_bounds_for_range(const PaintedLines& painted, ByteRange range,
                                                const ui::Bounds& element);
// The offset of the character under a point inside the painted bounds.
std::optional<std::size_t> code_character_index_for_point(const PaintedLines& painted,
                                                          ui::Point point);

// Text input. `limit` is the length of the displayed content (0 while the placeholder is shown).
std::size_t text_index_for_mouse_position(const PaintedLines& painted, ui::Point position,
                                          std::size_t limit);
// The part of the range on the display line of its start.
std::optional<ui::Bounds> text_bounds_for_range(const PaintedLines& painted, ByteRange range,
                                                const ui::Bounds& element, std::size_t limit);
std::optional<std::size_t> text_character_index_for_point(const PaintedLines& painted,
                                                          ui::Point point, std::size_t limit);

}  // namespace vy::app
