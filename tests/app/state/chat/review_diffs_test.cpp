// The review's diffs for readers that must not wait: null until the job on the blocking pool has
// made them, then the line diff; the pairs of files no longer proposed dropped.

#include "app/state/review_diffs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/state/recording_launcher.h"
#include "app/state/review_state.h"

namespace vy::app {
namespace {

class ReviewDiffs : public ::testing::Test, public testing::StateFixture {
 protected:
  static ProposalFile file(std::string path, std::string original, std::string proposed) {
    ProposalFile f;
    f.path = std::move(path);
    f.original = std::move(original);
    f.proposed = std::move(proposed);
    return f;
  }
  bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
};

TEST_F(ReviewDiffs, AreNullUntilTheJobMadeThemThenTheLineDiff) {
  const std::vector<ProposalFile> files{file("a.txt", "1\n2\n3\n", "1\nX\n3\n"),
                                        file("b.txt", "", "new\n")};
  set_review_proposal(*state, "req", "sum", files);
  const std::uint64_t revision = state->ui_revision.load();
  const DiffLookup lookup = review_diffs_when_ready(state);
  // The first look may find nothing; the job it starts makes every file's diff.
  (void)lookup(files[0].original, files[0].proposed);
  ASSERT_TRUE(eventually([&] { return review_diffs_ready(*state); }));
  EXPECT_GT(state->ui_revision.load(), revision);  // the views are told to draw again
  for (const ProposalFile& f : files) {
    const auto diff = lookup(f.original, f.proposed);
    ASSERT_TRUE(diff) << f.path;
    EXPECT_EQ(diff->lines, line_diff(f.original, f.proposed));
    EXPECT_EQ(diff->hunks, build_hunks(diff->lines));
    EXPECT_EQ(review_diff_now(*state, f), diff);  // the same result, not made again
  }
  EXPECT_EQ(lookup.generation(), state->review_diffs.generation());
}

TEST_F(ReviewDiffs, ANewProposalReplacesTheOldOnesDiffsAndAClosedOneLeavesNone) {
  set_review_proposal(*state, "req", "sum", {file("a.txt", "a\n", "b\n")});
  const DiffLookup lookup = review_diffs_when_ready(state);
  (void)lookup("a\n", "b\n");
  ASSERT_TRUE(eventually([&] { return review_diffs_ready(*state); }));
  ASSERT_TRUE(eventually([&] { return !state->review_diffs_running.load(); }));

  // Written while no job runs: the next look starts one, which keeps only this proposal's pairs.
  set_review_proposal(*state, "req", "sum", {file("c.txt", "c\n", "d\n")});
  EXPECT_FALSE(lookup("c\n", "d\n"));
  ASSERT_TRUE(eventually([&] { return review_diffs_ready(*state); }));
  ASSERT_TRUE(eventually([&] { return !state->review_diffs_running.load(); }));
  EXPECT_EQ(state->review_diffs.entry_count(), 1u);
  EXPECT_FALSE(state->review_diffs.find("a\n", "b\n"));

  clear_review_proposal(*state, "done");
  EXPECT_EQ(state->review_diffs.entry_count(), 0u);
}

}  // namespace
}  // namespace vy::app
