// The editor's per-view review snapshot: kept while the review member is not written and the same
// file is active, taken again after any write or for another file.

#include "app/components/editor/active_review_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace vy::app {
namespace {

// A file whose every hunk replaces one line, unchanged lines between.
ProposalFile file_with_hunks(std::string path, std::size_t hunks) {
  ProposalFile file;
  file.path = std::move(path);
  for (std::size_t i = 0; i < hunks; ++i) {
    file.original =
        file.original + "keep " + std::to_string(i) + "\nold " + std::to_string(i) + "\n";
    file.proposed =
        file.proposed + "keep " + std::to_string(i) + "\nnew " + std::to_string(i) + "\n";
  }
  return file;
}

TEST(ActiveReviewCache, KeepsTheSnapshotUntilTheMemberIsWrittenOrAnotherFileIsActive) {
  Proposal proposal;
  proposal.files = {file_with_hunks("a.ts", 1), file_with_hunks("b.ts", 2)};
  RwLock<Proposal> member(std::move(proposal));
  LineDiffCache diffs;
  ActiveReviewCache cache;

  const ActiveReviewSnapshot first = cache.take(member, "a.ts", diffs);
  ASSERT_TRUE(first.review);
  EXPECT_EQ(first.review->file.path, "a.ts");
  EXPECT_EQ(first.review->hunks().size(), 1u);
  EXPECT_EQ(first.review->included_hunks, 1u);
  ASSERT_EQ(first.review->file_entries.size(), 2u);
  EXPECT_EQ(first.review->file_entries[1].hunks, 2u);

  const ActiveReviewSnapshot again = cache.take(member, "a.ts", diffs);
  EXPECT_EQ(again.proposal, first.proposal);
  EXPECT_EQ(again.review, first.review);

  member.write()->files[0].rejected_hunks.insert(0);
  const ActiveReviewSnapshot decided = cache.take(member, "a.ts", diffs);
  EXPECT_NE(decided.proposal, first.proposal);
  ASSERT_TRUE(decided.review);
  EXPECT_EQ(decided.review->included_hunks, 0u);
  EXPECT_EQ(decided.review->file_entries[0].included, 0u);
  // The snapshot handed out before keeps what it read.
  EXPECT_EQ(first.review->included_hunks, 1u);

  const ActiveReviewSnapshot other = cache.take(member, "b.ts", diffs);
  ASSERT_TRUE(other.review);
  EXPECT_EQ(other.review->file.path, "b.ts");
  EXPECT_EQ(other.review->hunks().size(), 2u);
  EXPECT_EQ(other.proposal, decided.proposal);  // not copied again for another file

  for (const char* path : {"c.ts", ""}) {
    const ActiveReviewSnapshot none = cache.take(member, path, diffs);
    ASSERT_TRUE(none.proposal) << path;
    EXPECT_EQ(none.proposal->files.size(), 2u) << path;
    EXPECT_FALSE(none.review) << path;
  }
}

TEST(ActiveReviewCache, AReviewWaitingForItsDiffsIsBuiltAgainOnceOneIsReady) {
  Proposal proposal;
  proposal.files = {file_with_hunks("a.ts", 1), file_with_hunks("b.ts", 2)};
  RwLock<Proposal> member(std::move(proposal));
  LineDiffCache diffs;
  // A reader that must not wait: what the cache holds, nothing computed.
  const DiffLookup ready_only(
      [&](std::string_view old_text, std::string_view new_text) {
        return diffs.find(old_text, new_text);
      },
      diffs);
  ActiveReviewCache cache;

  const ActiveReviewSnapshot waiting = cache.take(member, "a.ts", ready_only);
  ASSERT_TRUE(waiting.review);
  EXPECT_TRUE(waiting.review->comparing());
  EXPECT_TRUE(waiting.review->hunks().empty());
  EXPECT_TRUE(waiting.review->file_entries[1].comparing);
  EXPECT_EQ(cache.take(member, "a.ts", ready_only).review, waiting.review);  // nothing new yet

  const ProposalFile& a = member.read()->files[0];
  (void)diffs.diff(a.original, a.proposed);
  const ActiveReviewSnapshot own = cache.take(member, "a.ts", ready_only);
  EXPECT_EQ(own.proposal, waiting.proposal);  // not copied again
  ASSERT_TRUE(own.review);
  EXPECT_FALSE(own.review->comparing());
  EXPECT_EQ(own.review->hunks().size(), 1u);
  EXPECT_TRUE(own.review->file_entries[1].comparing);

  const ProposalFile& b = member.read()->files[1];
  (void)diffs.diff(b.original, b.proposed);
  const ActiveReviewSnapshot all = cache.take(member, "a.ts", ready_only);
  ASSERT_FALSE(all.review->waiting());
  EXPECT_EQ(all.review->file_entries[1].hunks, 2u);
  EXPECT_EQ(cache.take(member, "a.ts", ready_only).review, all.review);
}

}  // namespace
}  // namespace vy::app
