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
    ++rows_of_length_[counts_.back()];
  }
  find_widest();
}

void RowLengths::replace_rows(std::size_t first, std::size_t old_rows,
                              std::span<const std::uint32_t> new_counts) {
  const std::size_t new_rows = new_counts.size();
  const std::size_t old_widest = widest_;
  // Rows the edit kept in number are overwritten in place; only a change in the number of rows
  // moves the counts after them.
  for (std::size_t row = first; row < first + old_rows; ++row) {
    const auto of_length = rows_of_length_.find(counts_[row]);
    if (--of_length->second == 0) rows_of_length_.erase(of_length);
  }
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
    ++rows_of_length_[counts_[row]];
    if (counts_[row] > fresh_best || row == first) {
      fresh_best = counts_[row];
      fresh_widest = row;
    }
  }
  if (old_widest >= first && old_widest < first + old_rows) {
    // The widest row was edited: a row of the edit is the widest when it is as long as the
    // longest row; only otherwise is the widest another row, looked for among them all.
    const std::uint32_t longest = rows_of_length_.empty() ? 0 : rows_of_length_.rbegin()->first;
    if (new_rows > 0 && fresh_best >= longest) {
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
  if (rows_of_length_.empty()) {
    widest_ = 0;
    return;
  }
  const std::uint32_t longest = rows_of_length_.rbegin()->first;
  widest_ = static_cast<std::size_t>(std::find(counts_.begin(), counts_.end(), longest) -
                                     counts_.begin());
}

}  // namespace vy::app
