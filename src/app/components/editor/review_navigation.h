#pragma once
// Where the active hunk goes: moves, the next pending hunk and the hunk after a decision, as
// positions in a file's hunk list (file order). Pure; the review operations apply the results to
// the editor's active hunk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "app/proposal_diff/line_diff.h"

namespace vy::app {

// The position of the hunk with this index; 0 when there is no index or no hunk has it, so having
// no active hunk behaves like having the first one.
std::size_t current_hunk_position(const std::vector<DiffHunk>& hunks,
                                  std::optional<std::uint64_t> active_index);

// current + step, clamped to the list (count > 0).
std::size_t moved_hunk_position(std::size_t count, std::size_t current, std::int64_t step);

// The first pending hunk after `current`, wrapping to the top; `current` itself is found last.
// None when every hunk is decided.
std::optional<std::size_t> next_pending_hunk_position(const std::vector<DiffHunk>& hunks,
                                                      const std::set<std::uint64_t>& reviewed,
                                                      std::size_t current);

// After deciding hunk `decided` (its decision already in `reviewed`): the first pending hunk after
// it, else the first pending one before it, else the next hunk, else the previous one, else itself.
std::size_t position_after_decision(const std::vector<DiffHunk>& hunks,
                                    const std::set<std::uint64_t>& reviewed, std::size_t decided);

}  // namespace vy::app
