#pragma once
// Long rows of the code input (minified code: one row of megabytes). Shaping such a row whole at
// every key costs seconds, and a row wider than the painter's coordinates reach is drawn wrong, so
// a long row is shaped and painted only in a part around what is shown (and around the caret): a
// window of whole pieces of its bytes, drawn where the characters before it end. Those places are
// counted, not shaped: a code font gives every character one advance, so the x of an offset is
// the advance times the characters before it, and the characters of each block of a row are
// counted once and kept across edits before them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/support/gap_text.h"
#include "ui/text.h"

namespace vy::app {

// Rows longer than this are shaped in parts.
inline constexpr std::size_t kLongRowBytes = 4096;

// Characters (bytes that do not continue another) of the blocks of rows of a text, kept across
// edits: an edit drops the counts of the blocks it changed or moved in its row, and the rows
// after it keep theirs.
class RowCharacterCounts {
 public:
  static constexpr std::size_t kBlock = 4096;

  // Characters of bytes [0, offset) of the row of `length` bytes from `start` in `text`.
  std::size_t before(const GapText& text, std::size_t start, std::size_t length,
                     std::size_t offset);
  // The offset of the character after the first `characters` ones (the row's length when it
  // holds fewer).
  std::size_t offset_after(const GapText& text, std::size_t start, std::size_t length,
                           std::size_t characters);
  // Bytes [start, end) of the text became `inserted` bytes.
  void edited(std::size_t start, std::size_t end, std::size_t inserted);
  void clear() { rows_.clear(); }

 private:
  struct Row {
    std::size_t start = 0;
    std::vector<std::uint32_t> blocks;  // the characters of each whole block counted so far
  };
  Row& row(std::size_t start);
  // Counts the row's blocks up to `blocks` (whole blocks only).
  void count_blocks(Row& row, const GapText& text, std::size_t length, std::size_t blocks);

  std::vector<Row> rows_;  // the most recently used last
  std::string scratch_;
};

// The part of a long row that is shaped: bytes [start, end) of the row, drawn from `x`.
struct LongRowPart {
  std::size_t start = 0;
  std::size_t end = 0;
  float x = 0;
  std::shared_ptr<ui::ShapedLine> line;
};

// The part is cut at multiples of this many bytes of its row. A key typed in view shapes its part
// anew, so the part is kept close to what is shown (a few hundred bytes on each side): with
// pieces of the counting blocks' size, a key at the end of a long row shaped up to three of
// them, several times the characters a view shows.
inline constexpr std::size_t kShapedPiece = 256;

// Bytes [from, to) of a row of `length` bytes widened to whole pieces, and one more piece on each
// side, so the part stays the same while the view moves a little within it and the characters at
// the view's edges are shaped with those around them.
std::pair<std::size_t, std::size_t> whole_pieces_around(std::size_t from, std::size_t to,
                                                        std::size_t length);

}  // namespace vy::app
