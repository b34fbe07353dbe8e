// Where the active hunk goes after moves, next-pending jumps and decisions.

#include "app/components/editor/review_navigation.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace vy::app {
namespace {

std::vector<DiffHunk> hunks(std::size_t n) {
  std::vector<DiffHunk> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back({i, 2 * i + 1, 2 * i + 2});
  return out;
}

TEST(ReviewNavigation, CurrentPositionFallsBackToTheFirstHunk) {
  EXPECT_EQ(current_hunk_position(hunks(5), std::nullopt), 0u);
  EXPECT_EQ(current_hunk_position(hunks(5), 3), 3u);
  EXPECT_EQ(current_hunk_position(hunks(5), 9), 0u);  // a vanished index
}

TEST(ReviewNavigation, MovesAreClamped) {
  struct Case {
    std::size_t current;
    std::int64_t step;
    std::size_t target;
  };
  for (const Case& c :
       {Case{0, 1, 1}, Case{0, -1, 0}, Case{4, 1, 4}, Case{2, -5, 0}, Case{2, 9, 4}}) {
    EXPECT_EQ(moved_hunk_position(5, c.current, c.step), c.target) << c.current << " " << c.step;
  }
}

TEST(ReviewNavigation, NextPendingSearchesCyclicallyAndFindsTheCurrentLast) {
  struct Case {
    std::size_t current;
    std::set<std::uint64_t> reviewed;
    std::optional<std::size_t> found;
  };
  const std::vector<Case> cases = {
      {0, {}, 1},            // nothing decided: the first position searched
      {4, {0, 1, 3, 4}, 2},  // only hunk 2 pending
      {4, {0, 1, 2, 3}, 4},  // only the current one pending
      {4, {0, 1, 2, 3, 4}, std::nullopt},
      {3, {0, 2, 3, 4}, 1},  // wraps to the top
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_pending_hunk_position(hunks(5), c.reviewed, c.current), c.found) << c.current;
  }
}

TEST(ReviewNavigation, DecisionsAdvanceToTheNextUndecidedHunkThenStayNear) {
  // Accepting hunk 1 of 3, then 2, then 0: 1 → 2 → 0 → 1.
  std::set<std::uint64_t> reviewed{1};
  EXPECT_EQ(position_after_decision(hunks(3), reviewed, 1), 2u);
  reviewed.insert(2);
  EXPECT_EQ(position_after_decision(hunks(3), reviewed, 2), 0u);
  reviewed.insert(0);
  EXPECT_EQ(position_after_decision(hunks(3), reviewed, 0), 1u);
  // All decided: the previous hunk from the last, the hunk itself when it is the only one.
  EXPECT_EQ(position_after_decision(hunks(3), reviewed, 2), 1u);
  EXPECT_EQ(position_after_decision(hunks(1), {0}, 0), 0u);
}

}  // namespace
}  // namespace vy::app
