// The two walks back of the line diff, each against the walk over the whole table, on line ids:
// few and many symbols (ties everywhere, or none), few and many edits, and sizes on both sides of
// the machine word's 64 columns and of the bit rows' bands.

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/proposal_diff/bit_rows_walk.h"
#include "app/proposal_diff/few_edits_walk.h"
#include "app/proposal_diff/full_table_line_diff.h"

namespace vy::app {
namespace {

using Ids = std::vector<std::uint32_t>;

// symbols must be at least 1, since symbols - 1 would wrap around at 0. The fewer symbols there
// are, the more lines repeat and the more ties the walks must break alike.
Ids random_ids(std::mt19937& random, std::size_t count, std::uint32_t symbols) {
  std::uniform_int_distribution<std::uint32_t> pick(0, symbols - 1);
  Ids ids(count);
  for (std::uint32_t& id : ids) id = pick(random);
  return ids;
}

// `a` with `edits` lines removed, inserted (a symbol of its own or a repeat) or replaced.
Ids edited(std::mt19937& random, Ids a, std::size_t edits, std::uint32_t symbols) {
  // The range includes symbols itself, one past what random_ids gives, so an edit can bring in a
  // line that the list didn't have.
  std::uniform_int_distribution<std::uint32_t> pick(0, symbols);
  for (std::size_t e = 0; e < edits; ++e) {
    // Rebuilt in each round because the size changes. The position may equal the size, which is
    // valid for an insert only; a removal or replacement there does nothing, so fewer than `edits`
    // changes may be made.
    std::uniform_int_distribution<std::size_t> at(0, a.size());
    const std::size_t where = at(random);
    switch (random() % 3) {
      case 0:
        if (where < a.size()) a.erase(a.begin() + static_cast<std::ptrdiff_t>(where));
        break;
      case 1:
        a.insert(a.begin() + static_cast<std::ptrdiff_t>(where), pick(random));
        break;
      default:
        if (where < a.size()) a[where] = pick(random);
    }
  }
  // Keeps at least one line on the edited side, even when the only line of a one-line list was
  // removed.
  if (a.empty()) a.push_back(0);
  return a;
}

// The steps and the stopping point must both match, as equally long diffs can differ in how ties
// are broken. The few-edits walk gets the largest budget, so giving up counts as a failure here.
void expect_both_walks_agree(const Ids& a, const Ids& b) {
  const reference::FullTableWalk expected = reference::full_table_walk(a, b);
  std::vector<DiffLineKind> few;
  const std::optional<WalkEnd> few_end =
      walk_back_few_edits(a, b, std::numeric_limits<std::size_t>::max(), few);
  ASSERT_TRUE(few_end) << a.size() << " x " << b.size();
  EXPECT_EQ(*few_end, expected.end);
  EXPECT_EQ(few, expected.steps) << ::testing::PrintToString(a) << "\n"
                                 << ::testing::PrintToString(b);
  std::vector<DiffLineKind> bits;
  EXPECT_EQ(walk_back_bit_rows(a, b, bits), expected.end);
  EXPECT_EQ(bits, expected.steps) << ::testing::PrintToString(a) << "\n"
                                  << ::testing::PrintToString(b);
}

TEST(DiffWalks, AgreeWithTheFullTableOnRandomIds) {
  std::mt19937 random(50);
  struct Shape {
    std::size_t max_lines;
    std::uint32_t symbols;
  };
  for (const Shape shape :
       {Shape{6, 2}, Shape{12, 3}, Shape{70, 2}, Shape{70, 5}, Shape{140, 40}, Shape{140, 1000}}) {
    std::uniform_int_distribution<std::size_t> count(1, shape.max_lines);
    for (int round = 0; round < 150; ++round) {
      const Ids a = random_ids(random, count(random), shape.symbols);
      const Ids b = random_ids(random, count(random), shape.symbols);
      expect_both_walks_agree(a, b);
      // The ASSERT in the helper leaves only the helper, so the loop checks for a failure itself
      // and stops at the first bad pair, whose ids are printed.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(DiffWalks, AgreeWithTheFullTableOnFewEdits) {
  std::mt19937 random(11);
  // 63, 64 and 65 surround one 64-bit word; 129 and 257 lie one past two and four words.
  for (const std::size_t lines : {1u, 2u, 63u, 64u, 65u, 120u, 129u, 257u}) {
    for (const std::uint32_t symbols : {2u, 7u, 5000u}) {
      for (const std::size_t edits : {1u, 2u, 5u, 20u}) {
        const Ids a = random_ids(random, lines, symbols);
        // Each call makes its own edits, and the edited list is tried on both sides because ties
        // favour removals and so aren't symmetric.
        expect_both_walks_agree(a, edited(random, a, edits, symbols));
        expect_both_walks_agree(edited(random, a, edits, symbols), a);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// With {7} against {1, 7, 7, 2} the walk adds the 2, matches the later 7 and stops at {0, 2}. With
// 300 equal lines against 200 it makes 200 matches and stops at {100, 0}.
TEST(DiffWalks, LinesWithoutACommonOneAndOneLineSides) {
  expect_both_walks_agree({1, 2, 3}, {4, 5});
  expect_both_walks_agree({1}, {1});
  expect_both_walks_agree({1}, {2});
  expect_both_walks_agree({7}, {1, 7, 7, 2});
  expect_both_walks_agree({1, 7, 7, 2}, {7});
  Ids same(300, 9);
  expect_both_walks_agree(same, Ids(200, 9));
}

// Two lists of 200 lines are at most 400 edits apart, so a budget of 500 that runs out can't be a
// plain count of edits. The entry already in steps shows that giving up leaves the caller's list
// alone.
TEST(DiffWalks, TheFewEditsWalkGivesWayUntouchedPastItsBudget) {
  std::mt19937 random(3);
  const Ids a = random_ids(random, 200, 1000);
  const Ids b = random_ids(random, 200, 1000);
  std::vector<DiffLineKind> steps{DiffLineKind::Unchanged};
  EXPECT_FALSE(walk_back_few_edits(a, b, 500, steps));
  EXPECT_EQ(steps, std::vector<DiffLineKind>{DiffLineKind::Unchanged});
}

}  // namespace
}  // namespace vy::app
