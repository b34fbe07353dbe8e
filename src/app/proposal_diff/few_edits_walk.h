#pragma once
// The line diff's walk back for texts that differ in few lines, in time and memory that grow with
// the number of added and removed lines rather than with the product of the line counts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/proposal_diff/line_diff.h"
#include "app/proposal_diff/walk_end.h"

namespace vy::app {

// The most added plus removed lines the walk takes on: its memory grows with their square.
inline constexpr std::size_t kMaxFewEdits = 2048;

// Walks back over the line ids `a` (old) against `b` (new), both not empty, from their ends while
// both have lines left, appending one kind per line (the last line first). It takes the steps the
// common-subsequence table's walk takes, the tie removing the old line. Nothing is appended when
// the texts differ in more than kMaxFewEdits lines or the work would pass `work_budget` (line
// comparisons and diagonals looked at): then nullopt.
std::optional<WalkEnd> walk_back_few_edits(std::span<const std::uint32_t> a,
                                           std::span<const std::uint32_t> b,
                                           std::size_t work_budget,
                                           std::vector<DiffLineKind>& steps);

}  // namespace vy::app
