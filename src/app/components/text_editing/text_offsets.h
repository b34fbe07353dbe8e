#pragma once
// Offset arithmetic over UTF-8 text: lines, grapheme clusters, character starts, and the UTF-16
// offsets the input method counts.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "core/support/line_start_table.h"

namespace vy::app {

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start == end; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct RowCol {
  std::size_t row = 0;
  std::size_t column = 0;  // bytes from the row's start
  friend bool operator==(const RowCol&, const RowCol&) = default;
};

// 0, then i + 1 for every "\n" at byte i: a text ending in "\n" has an empty last line.
std::vector<std::size_t> line_start_offsets(std::string_view text);
// The index of the last line start not greater than the offset.
std::size_t row_of_offset(LineStarts line_starts, std::size_t offset);
// Where the row's text ends: the byte index of the "\n" that ends the row, or of the "\r" just
// before it (a CR LF pair is one line break: a caret, a selection or typed text never lands between
// its two bytes), or the text's length on the last row.
std::size_t line_end_of_row(std::string_view text, LineStarts line_starts, std::size_t row);
// The offset itself, or the "\r" of a CR LF pair when the offset falls between the two.
std::size_t outside_line_break(std::string_view text, std::size_t offset);

// The largest grapheme-cluster start below the offset (0 when none), and the smallest above it
// (the text's length when none). A cluster never spans a line feed, so both look only at the
// offset's own line.
std::size_t previous_cluster_boundary(std::string_view text, std::size_t offset);
std::size_t next_cluster_boundary(std::string_view text, std::size_t offset);

// The start of the character holding byte `offset` (the offset itself on a boundary), found by
// decoding from `from`, a character start not after the offset.
std::size_t character_start(std::string_view text, std::size_t offset, std::size_t from = 0);

// UTF-16 units of the characters that begin before the byte offset (a character cut by the offset
// counts whole); the whole length at or past the end.
std::size_t offset_to_utf16(std::string_view text, std::size_t offset);
// The byte offset after the characters whose first unit lies before the UTF-16 offset, so an
// offset between the halves of a surrogate pair lands after that character; the text's length
// past the end.
std::size_t offset_from_utf16(std::string_view text, std::size_t utf16_offset);

}  // namespace vy::app
