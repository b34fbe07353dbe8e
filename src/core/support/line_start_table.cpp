/*
 * Searches and compares sorted line starts through their shifted values, and applies edits to the
 * stored ones. Lookups go through the view's index operator, which adds the pending shift, so the
 * searches never touch raw entries. An edit first moves the point where that shift begins, then
 * splices, then adds its own shift.
 */
#include "core/support/line_start_table.h"

#include <algorithm>

namespace vy {

// Halves [low, high), keeping entries before low at most `offset` and those from high on greater.
// With starts 0, 10, 20, offset 10 gives 2.
std::size_t LineStarts::upper_bound(std::size_t offset) const {
  std::size_t low = 0;
  std::size_t high = size_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if ((*this)[middle] <= offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::size_t LineStarts::lower_bound(std::size_t offset) const {
  std::size_t low = 0;
  std::size_t high = size_;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    // Strict, so an equal entry stays in range: offset 10 in 0, 10, 20 gives 1.
    if ((*this)[middle] < offset) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::vector<std::size_t> LineStarts::to_vector() const {
  std::vector<std::size_t> out(size_);
  for (std::size_t i = 0; i < size_; ++i) out[i] = (*this)[i];
  return out;
}

// Compares shifted values, so views that split the shift differently can be equal.
bool operator==(const LineStarts& a, const LineStarts& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Needs first <= last <= size(), and `replacement` must not point into this table, whose entries
// change before it is read.
void LineStartTable::replace(std::size_t first, std::size_t last,
                             std::span<const std::size_t> replacement, std::size_t delta) {
  // Settle the pending shift over the entries between where it starts and `last`, so it starts at
  // `last`: the entries before are stored as they are, those after lack the shift.
  for (std::size_t i = shift_from_; i < last; ++i) stored_[i] += shift_;
  for (std::size_t i = last; i < shift_from_; ++i) stored_[i] -= shift_;
  shift_from_ = last;
  const auto at = stored_.begin() + static_cast<std::ptrdiff_t>(first);
  const std::size_t replaced = last - first;
  if (replacement.size() == replaced) {
    std::copy(replacement.begin(), replacement.end(), at);
  } else if (replacement.size() < replaced) {
    std::copy(replacement.begin(), replacement.end(), at);
    stored_.erase(at + static_cast<std::ptrdiff_t>(replacement.size()),
                  at + static_cast<std::ptrdiff_t>(replaced));
  } else {
    std::copy(replacement.begin(), replacement.begin() + static_cast<std::ptrdiff_t>(replaced), at);
    stored_.insert(at + static_cast<std::ptrdiff_t>(replaced),
                   replacement.begin() + static_cast<std::ptrdiff_t>(replaced), replacement.end());
  }
  // Replacements are stored at their final values, so the shift starts after them; later entries
  // lack the earlier shift too, hence the sum.
  shift_from_ = first + replacement.size();
  shift_ += delta;
}

}  // namespace vy
