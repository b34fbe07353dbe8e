// The review operations of the application state over the real line diff: their hunk indices are
// the ones the rebuild uses.

#include <gtest/gtest.h>

#include "app/proposal_diff/line_diff.h"
#include "app/state/app_state.h"
#include "app/state/recording_launcher.h"
#include "app/state/review_state.h"

namespace vy::app {
namespace {

ProposalFile numbered_file() {
  ProposalFile file;
  file.path = "src/numbers.txt";
  file.original = "1\r\n2\r\n3\r\n4\r\n5\r\n";
  file.proposed = "1\r\nX\r\n3\r\n4\r\nY\r\n";
  return file;
}

TEST(ReviewWithLineDiff, HunksAreTheLineDiffsHunks) {
  const ProposalFile file = numbered_file();
  EXPECT_EQ(review_hunks(file), build_hunks(line_diff(file.original, file.proposed)));
  EXPECT_EQ(review_hunk_count(file), 2u);
  EXPECT_EQ(review_pending_hunk_count(file), 2u);
}

class ReviewWithLineDiffState : public ::testing::Test, public testing::StateFixture {};

TEST_F(ReviewWithLineDiffState, RecordedDecisionsRebuildTheText) {
  set_review_proposal(*state, "request", "summary", {numbered_file()});
  // Hunk indices count from 0, so 1 is the second and last hunk.
  set_review_hunk_decision(*state, "src/numbers.txt", 1, true);
  set_review_hunk_decision(*state, "src/numbers.txt", 2, true);  // no such hunk: ignored
  ProposalFile file = state->review.read()->files.at(0);
  EXPECT_EQ(file.rejected_hunks, (std::set<std::uint64_t>{1}));
  EXPECT_EQ(review_included_hunk_count(file), 1u);
  // Hunk 0 stays accepted and keeps "X"; the rejected hunk 1 gives "5" back in place of "Y".
  EXPECT_EQ(apply_hunk_decisions(file.original, file.proposed, file.rejected_hunks),
            "1\r\nX\r\n3\r\n4\r\n5\r\n");

  // With both hunks rejected the rebuild must return the original byte for byte.
  reject_all_review_hunks(*state);
  file = state->review.read()->files.at(0);
  EXPECT_EQ(apply_hunk_decisions(file.original, file.proposed, file.rejected_hunks), file.original);
}

}  // namespace
}  // namespace vy::app
