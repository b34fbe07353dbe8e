// The walk back from the fewest edits that reach each cell.
//
// Write L(i, j) for the common-subsequence length of the first i old and the first j new lines and
// E(i, j) = i + j - 2 L(i, j) for the fewest added plus removed lines that turn the one into the
// other. E does not fall along a diagonal (k = j - i), so for each edit count d and diagonal k it
// is enough to know the furthest row reached with at most d edits: E(i, j) is then the least d
// whose furthest row on j - i is at least i. The rows are found greedily, one edit count after
// the other, until the end of both texts is reached with D edits.
//
// Every cell of the walk lies on a longest common subsequence, so its E is at most D, and its
// neighbours' at most D + 1: one round more gives every E the walk asks for. At a cell whose lines
// differ the walk removes the old line when L(i - 1, j) >= L(i, j - 1), that is when
// E(i - 1, j) <= E(i, j - 1).

#include "app/proposal_diff/few_edits_walk.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace vy::app {
namespace {

constexpr std::int32_t kNone = -1;  // no cell of the diagonal is reached
constexpr std::size_t kUnreached = std::numeric_limits<std::size_t>::max();

// For d = 0, 1, …: the furthest row reached with at most d edits on each diagonal k = -d, -d + 2,
// …, d (E(i, j) has the parity of j - i, so the others add nothing).
class Frontiers {
 public:
  Frontiers(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b)
      : a_(a),
        b_(b),
        m_(static_cast<std::int64_t>(a.size())),
        n_(static_cast<std::int64_t>(b.size())) {}

  std::size_t rounds() const { return rounds_; }

  // The rows of one more edit count; false when the work passes the budget.
  bool add_round(std::size_t& work, std::size_t budget) {
    const auto d = static_cast<std::int64_t>(rounds_);
    for (std::int64_t k = -d; k <= d; k += 2) {
      std::int64_t row = k < -m_ || k > n_ ? kNone : start_row(d, k);
      if (row != kNone) {
        const std::int64_t from = row;
        while (row < m_ && row + k < n_ &&
               a_[static_cast<std::size_t>(row)] == b_[static_cast<std::size_t>(row + k)]) {
          ++row;
        }
        work += static_cast<std::size_t>(row - from);
      }
      cells_.push_back(static_cast<std::int32_t>(row));
      if (++work > budget) return false;
    }
    ++rounds_;
    return true;
  }

  bool reached_end() const {
    const std::int64_t d = static_cast<std::int64_t>(rounds_) - 1;
    const std::int64_t k = n_ - m_;
    return d >= 0 && std::abs(k) <= d && (d - k) % 2 == 0 && at(d, k) == m_;
  }

  // E(i, j), or kUnreached when it is more than the rounds so far.
  std::size_t edits_to(std::size_t i, std::size_t j) const {
    const std::int64_t k = static_cast<std::int64_t>(j) - static_cast<std::int64_t>(i);
    for (std::int64_t d = std::abs(k); d < static_cast<std::int64_t>(rounds_); d += 2) {
      if (at(d, k) >= static_cast<std::int64_t>(i)) return static_cast<std::size_t>(d);
    }
    return kUnreached;
  }

 private:
  std::int64_t at(std::int64_t d, std::int64_t k) const {
    return cells_[static_cast<std::size_t>(d * (d + 1) / 2 + (k + d) / 2)];
  }

  // The furthest row of diagonal k reached with at most d edits before following equal lines:
  // a removed line from diagonal k + 1 or an added line from k - 1 (each with d - 1 edits), or
  // what d - 2 edits reached.
  std::int64_t start_row(std::int64_t d, std::int64_t k) const {
    if (d == 0) return 0;
    std::int64_t row = kNone;
    if (k + 1 <= d - 1) {
      const std::int64_t above = at(d - 1, k + 1);
      const std::int64_t last = std::min(above, m_ - 1);
      if (above != kNone && last >= std::max<std::int64_t>(0, -(k + 1))) row = last + 1;
    }
    if (k - 1 >= -(d - 1)) {
      const std::int64_t left = at(d - 1, k - 1);
      const std::int64_t last = std::min(left, n_ - k);
      if (left != kNone && last >= std::max<std::int64_t>(0, 1 - k)) row = std::max(row, last);
    }
    if (std::abs(k) <= d - 2) row = std::max(row, at(d - 2, k));
    return row;
  }

  std::span<const std::uint32_t> a_;
  std::span<const std::uint32_t> b_;
  std::int64_t m_;
  std::int64_t n_;
  std::size_t rounds_ = 0;
  std::vector<std::int32_t> cells_;
};

}  // namespace

std::optional<WalkEnd> walk_back_few_edits(std::span<const std::uint32_t> a,
                                           std::span<const std::uint32_t> b,
                                           std::size_t work_budget,
                                           std::vector<DiffLineKind>& steps) {
  Frontiers frontiers(a, b);
  std::size_t work = 0;
  do {
    if (frontiers.rounds() > kMaxFewEdits || !frontiers.add_round(work, work_budget)) {
      return std::nullopt;
    }
  } while (!frontiers.reached_end());
  if (!frontiers.add_round(work, std::numeric_limits<std::size_t>::max())) return std::nullopt;

  std::size_t i = a.size();
  std::size_t j = b.size();
  while (i > 0 && j > 0) {
    if (a[i - 1] == b[j - 1]) {
      steps.push_back(DiffLineKind::Unchanged);
      --i;
      --j;
    } else if (frontiers.edits_to(i - 1, j) <= frontiers.edits_to(i, j - 1)) {
      steps.push_back(DiffLineKind::Removed);
      --i;
    } else {
      steps.push_back(DiffLineKind::Added);
      --j;
    }
  }
  return WalkEnd{i, j};
}

}  // namespace vy::app
