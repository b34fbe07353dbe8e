#pragma once
// The line diff's walk back for any two texts: the rows of the common-subsequence table held as
// bits, 64 columns to a machine word, of which only every k-th row is kept; the rows between are
// computed again, one band at a time, as the walk passes through them. Time grows with the product
// of the line counts divided by 64, memory with about twice the square root of the old line count
// times the new line count, in bits.

#include <cstdint>
#include <span>
#include <vector>

#include "app/proposal_diff/line_diff.h"
#include "app/proposal_diff/walk_end.h"

namespace vy::app {

// Walks back over the line ids `a` (old) against `b` (new), both not empty, from their ends while
// both have lines left, appending one kind per line (the last line first), as the full table's
// walk does, the tie removing the old line.
WalkEnd walk_back_bit_rows(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b,
                           std::vector<DiffLineKind>& steps);

}  // namespace vy::app
