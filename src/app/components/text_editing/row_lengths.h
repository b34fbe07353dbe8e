#pragma once
// Characters per row of a text and the row with the most of them, kept across edits: an edit
// recounts only the rows it replaced, so finding the widest row after a keystroke does not read
// the whole text again. How many rows have each length is kept too, so an edit that shortens the
// widest row looks for another only when that row is no longer as long as the longest.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "core/support/line_start_table.h"

namespace vy::app {

// The characters of a row's text: the bytes that do not continue another.
std::uint32_t characters_in(std::string_view row);

class RowLengths {
 public:
  // Counts every row of `text` (rows end where line_end_of_row says).
  RowLengths(std::string_view text, LineStarts line_starts);

  // Rows [first, first + old_rows) of the text before an edit became rows with these counts; the
  // rows around them kept their texts.
  void replace_rows(std::size_t first, std::size_t old_rows,
                    std::span<const std::uint32_t> new_counts);

  // A row with the most characters (the first such row after a full count).
  std::size_t widest_row() const { return widest_; }
  std::size_t characters(std::size_t row) const { return counts_[row]; }
  std::size_t rows() const { return counts_.size(); }

 private:
  void find_widest();

  std::vector<std::uint32_t> counts_;
  std::map<std::uint32_t, std::size_t> rows_of_length_;  // rows by their count; none with 0 rows
  std::size_t widest_ = 0;
};

}  // namespace vy::app
