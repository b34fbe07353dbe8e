// Line ids by hashing, with the bytes compared on every hash match.

#include "app/proposal_diff/line_ids.h"

#include <bit>
#include <functional>

namespace vy::app {

// Sized for the worst case: 3 distinct lines give bit_ceil(8) = 8 slots, and 0 still gives 2, so
// the mask is valid.
LineIds::LineIds(std::size_t max_distinct) : slots_(std::bit_ceil(2 * max_distinct + 2), 0) {
  texts_.reserve(max_distinct);
  hashes_.reserve(max_distinct);
}

std::uint32_t LineIds::id_of(std::string_view text) {
  const std::size_t hash = std::hash<std::string_view>{}(text);
  const std::size_t mask = slots_.size() - 1;
  // The scan stops at a match or a free slot; one stays free while distinct texts number at most
  // `max_distinct`.
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) {
      const auto id = static_cast<std::uint32_t>(texts_.size());
      texts_.push_back(text);
      hashes_.push_back(hash);
      slots_[slot] = id + 1;
      return id;
    }
    if (hashes_[held - 1] == hash && texts_[held - 1] == text) return held - 1;
  }
}

}  // namespace vy::app
