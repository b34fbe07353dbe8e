/*
 * Works out, without changing anything, which position in a file's hunk list should become active
 * after a move, a jump or a decision.
 */
#include "app/components/editor/review_navigation.h"

#include <algorithm>

namespace vy::app {
namespace {

// Looks up the hunk's own index, not its position in the list, since `reviewed` holds indexes.
bool pending(const std::vector<DiffHunk>& hunks, const std::set<std::uint64_t>& reviewed,
             std::size_t position) {
  return !reviewed.contains(hunks[position].index);
}

}  // namespace

std::size_t current_hunk_position(const std::vector<DiffHunk>& hunks,
                                  std::optional<std::uint64_t> active_index) {
  if (!active_index) return 0;
  const auto it = std::find_if(hunks.begin(), hunks.end(),
                               [&](const DiffHunk& h) { return h.index == *active_index; });
  return it == hunks.end() ? 0 : static_cast<std::size_t>(it - hunks.begin());
}

// Signed arithmetic lets a step go below zero before clamping: from position 1, step -3 gives -2,
// which becomes 0.
std::size_t moved_hunk_position(std::size_t count, std::size_t current, std::int64_t step) {
  const std::int64_t target = static_cast<std::int64_t>(current) + step;
  return static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, std::int64_t(count) - 1));
}

std::optional<std::size_t> next_pending_hunk_position(const std::vector<DiffHunk>& hunks,
                                                      const std::set<std::uint64_t>& reviewed,
                                                      std::size_t current) {
  const std::size_t n = hunks.size();
  // With 4 hunks and current 2 the order is 3, 0, 1, 2. An empty list never enters the loop, so
  // there is no division by zero.
  for (std::size_t k = 1; k <= n; ++k) {
    const std::size_t position = (current + k) % n;
    if (pending(hunks, reviewed, position)) return position;
  }
  return std::nullopt;
}

std::size_t position_after_decision(const std::vector<DiffHunk>& hunks,
                                    const std::set<std::uint64_t>& reviewed, std::size_t decided) {
  const std::size_t n = hunks.size();
  for (std::size_t p = decided + 1; p < n; ++p) {
    if (pending(hunks, reviewed, p)) return p;
  }
  for (std::size_t p = 0; p < decided; ++p) {
    if (pending(hunks, reviewed, p)) return p;
  }
  // Reached only when no other hunk is pending; deciding the last of 3 gives position 1.
  if (decided + 1 < n) return decided + 1;
  if (decided > 0) return decided - 1;
  return decided;
}

}  // namespace vy::app
