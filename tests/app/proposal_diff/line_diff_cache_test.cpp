// The shared (old, new) -> line diff cache.

#include "app/proposal_diff/line_diff_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vy::app {
namespace {

TEST(LineDiffCache, GivesTheDiffAndItsHunksAndKeepsThePair) {
  LineDiffCache cache;
  const auto first = cache.diff("1\n2\n3\n", "1\nX\n3\n");
  EXPECT_EQ(first->lines, line_diff("1\n2\n3\n", "1\nX\n3\n"));
  EXPECT_EQ(first->hunks, build_hunks(first->lines));
  EXPECT_EQ(cache.diff(std::string("1\n2\n3\n"), std::string("1\nX\n3\n")), first);
  EXPECT_EQ(cache.entry_count(), 1u);
}

// Shared texts are kept as they are: the same texts are found by identity, equal texts of other
// blocks (or plain views) by their bytes, and a missing pair is missing however often it is asked
// for, until its diff is kept or the pairs that are no longer wanted go.
TEST(LineDiffCache, SharedTextsAreKeptAndFoundByIdentityOrByTheirBytes) {
  LineDiffCache cache;
  const SharedText original("1\n2\n3\n");
  const SharedText proposed("1\nX\n3\n");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(cache.find_shared(original, proposed));
  const auto kept = cache.diff_shared(original, proposed);
  EXPECT_EQ(kept->lines, line_diff("1\n2\n3\n", "1\nX\n3\n"));
  EXPECT_EQ(cache.find_shared(original, proposed), kept);
  // Other texts of the same bytes: not by identity, by their bytes, and then by identity.
  const SharedText copy_of_original("1\n2\n3\n"), copy_of_proposed("1\nX\n3\n");
  EXPECT_EQ(cache.find_identical(original, proposed), kept);
  EXPECT_FALSE(cache.find_identical(copy_of_original, copy_of_proposed));
  const std::uint64_t generation = cache.generation();
  EXPECT_EQ(cache.find_shared(copy_of_original, copy_of_proposed), kept);
  EXPECT_EQ(cache.find_identical(copy_of_original, copy_of_proposed), kept);
  EXPECT_GT(cache.generation(), generation);  // a reader that missed them looks again
  EXPECT_EQ(cache.find(std::string("1\n2\n3\n"), std::string("1\nX\n3\n")), kept);
  EXPECT_FALSE(cache.find_shared(proposed, original));
  EXPECT_EQ(DiffLookup(cache)(original, proposed), kept);
  cache.keep_only([](std::string_view, std::string_view) { return false; });
  EXPECT_FALSE(cache.find_shared(original, proposed));
  EXPECT_EQ(cache.entry_count(), 0u);
}

TEST(LineDiffCache, PairsDifferingOnlyInWhereTheTextsSplitAreDistinct) {
  LineDiffCache cache;
  const auto a = cache.diff("ab", "c");
  const auto b = cache.diff("a", "bc");
  EXPECT_NE(a, b);
  EXPECT_EQ(b->lines, line_diff("a", "bc"));
  EXPECT_EQ(cache.entry_count(), 2u);
}

TEST(LineDiffCache, DropsTheLeastRecentlyUsedPairBeyondItsBounds) {
  LineDiffCache cache({.max_entries = 2, .max_bytes = 1 << 20});
  const auto one = cache.diff("1", "one");
  cache.diff("2", "two");
  EXPECT_EQ(cache.diff("1", "one"), one);  // now the most recent
  cache.diff("3", "three");
  EXPECT_EQ(cache.entry_count(), 2u);
  EXPECT_EQ(cache.diff("1", "one"), one);
  EXPECT_EQ(cache.entry_count(), 2u);

  LineDiffCache small({.max_entries = 8, .max_bytes = 64});
  const std::string big(100, 'x');
  const auto uncached = small.diff(big, "y");
  EXPECT_EQ(uncached->lines, line_diff(big, "y"));
  EXPECT_EQ(small.entry_count(), 0u);
}

TEST(LineDiffCache, ServesManyThreadsAtOnce) {
  LineDiffCache cache({.max_entries = 4, .max_bytes = 1 << 20});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&cache, t] {
      for (int i = 0; i < 200; ++i) {
        const std::string old_text = "a\nb\n" + std::to_string((i + t) % 6) + "\n";
        const auto result = cache.diff(old_text, "a\nc\n");
        ASSERT_EQ(result->lines, line_diff(old_text, "a\nc\n"));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(cache.entry_count(), 4u);
}

}  // namespace
}  // namespace vy::app
