#pragma once
// The line starts of a text as language servers count lines: a line ends after "\n", "\r\n" or a
// lone "\r". Built once from a text and then kept in step with its edits, so the server position
// of an edit is found without reading the text before it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/support/gap_text.h"
#include "core/support/line_start_table.h"

namespace vy::app {

// A zero-based line and a character counted in UTF-16 code units, as servers count them.
struct ServerPosition {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  friend bool operator==(const ServerPosition&, const ServerPosition&) = default;
};

class LspLineIndex {
 public:
  explicit LspLineIndex(std::string_view text);

  // The position of a byte offset of the text the index describes (clamped to its end).
  ServerPosition position(const GapText& text, std::size_t offset) const;

  // Follows the replacement of bytes [start, end) of `before` (the text the index describes) by
  // `inserted`, reading only the bytes around the edit: line ends that merge ("\r" meeting "\n")
  // or split are seen there; the starts after it move by a shift the table defers.
  void replace(const GapText& before, std::size_t start, std::size_t end,
               std::string_view inserted);

  std::size_t line_count() const { return starts_.size(); }

 private:
  LineStartTable starts_;
};

}  // namespace vy::app
