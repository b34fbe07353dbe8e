// Characters per row, kept across edits.

#include "app/components/text_editing/row_lengths.h"

#include <algorithm>

#include "app/components/text_editing/text_offsets.h"

namespace vy::app {
std::uint32_t characters_in(std::string_view row) {
  std::uint32_t count = 0;
  for (const char c : row) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

namespace {

std::uint32_t characters_of_row(std::string_view text, LineStarts starts, std::size_t row) {
  const std::size_t start = starts[row];
  return characters_in(text.substr(start, line_end_of_row(text, starts, row) - start));
}

}  // namespace

RowLengths::RowLengths(std::string_view text, LineStarts line_starts) {
  counts_.reserve(line_starts.size());
  for (std::size_t row = 0; row < line_starts.size(); ++row) {
    counts_.push_back(characters_of_row(text, line_starts, row));
  }
  find_widest();
}

void RowLengths::replace_rows(std::size_t first, std::size_t old_rows,
                              std::span<const std::uint32_t> new_counts) {
  const std::size_t new_rows = new_counts.size();
  const std::size_t old_widest = widest_;
  const std::uint32_t old_best = counts_.empty() ? 0 : counts_[old_widest];
  // Rows the edit kept in number are overwritten in place; only a change in the number of rows
  // moves the counts after them.
  const std::size_t kept = std::min(old_rows, new_rows);
  if (old_rows > new_rows) {
    counts_.erase(counts_.begin() + static_cast<std::ptrdiff_t>(first + kept),
                  counts_.begin() + static_cast<std::ptrdiff_t>(first + old_rows));
  } else if (new_rows > old_rows) {
    counts_.insert(counts_.begin() + static_cast<std::ptrdiff_t>(first + kept), new_rows - old_rows,
                   0);
  }
  std::size_t fresh_widest = first;
  std::uint32_t fresh_best = 0;
  for (std::size_t row = first; row < first + new_rows; ++row) {
    counts_[row] = new_counts[row - first];
    if (counts_[row] > fresh_best || row == first) {
      fresh_best = counts_[row];
      fresh_widest = row;
    }
  }
  if (old_widest >= first && old_widest < first + old_rows) {
    // The widest row was edited: it stays the widest only if no row lost to it.
    if (new_rows > 0 && fresh_best >= old_best) {
      widest_ = fresh_widest;
    } else {
      find_widest();
    }
    return;
  }
  widest_ = old_widest < first ? old_widest : old_widest - old_rows + new_rows;
  if (new_rows > 0 && fresh_best > counts_[widest_]) widest_ = fresh_widest;
}

void RowLengths::find_widest() {
  widest_ = counts_.empty()
                ? 0
                : static_cast<std::size_t>(std::max_element(counts_.begin(), counts_.end()) -
                                           counts_.begin());
}

}  // namespace vy::app
