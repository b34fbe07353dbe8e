// Rebuilding a file's text from its hunk decisions.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/proposal_diff/line_diff.h"

namespace vy::app {
namespace {

using Rejected = std::set<std::uint64_t>;

constexpr const char* kPrior = "1\n2\n3\n4\n5\n";
constexpr const char* kProposed = "1\nX\n3\n4\nY\n";  // hunk 0: X for 2, hunk 1: Y for 5

TEST(ApplyHunkDecisions, DocumentedExample) {
  EXPECT_EQ(apply_hunk_decisions(kPrior, kProposed, {1}), "1\nX\n3\n4\n5\n");
  EXPECT_EQ(apply_hunk_decisions(kPrior, kProposed, {0}), "1\n2\n3\n4\nY\n");
  EXPECT_EQ(apply_hunk_decisions(kPrior, kProposed, {0, 1}), kPrior);
}

TEST(ApplyHunkDecisions, NoDecisionGivesTheProposedTextByteForByte) {
  for (const auto& [prior, proposed] : std::vector<std::pair<std::string, std::string>>{
           {"", ""},
           {"a\r\nb", "a\r\nB\r\nc\n\n"},
           {"", "a\nb"},
           {"a\r\nb\r\n", "a\nb"},  // equal lines: no hunk at all
       }) {
    EXPECT_EQ(apply_hunk_decisions(prior, proposed, {}), proposed);
  }
}

TEST(ApplyHunkDecisions, EveryHunkRejectedGivesThePriorTextByteForByte) {
  EXPECT_EQ(apply_hunk_decisions("1\r\n2\r\n3\r\n4\r\n5", "1\nX\n3\n4\nY\n", {0, 1}),
            "1\r\n2\r\n3\r\n4\r\n5");
  EXPECT_EQ(apply_hunk_decisions("", "a\nb\n", {0}), "");
  EXPECT_EQ(apply_hunk_decisions("a\nb\n", "", {0}), "a\nb\n");
}

TEST(ApplyHunkDecisions, APartialAcceptOfACrLfFileStaysCrLf) {
  EXPECT_EQ(apply_hunk_decisions("1\r\n2\r\n3\r\n4\r\n5\r\n", "1\r\nX\r\n3\r\n4\r\nY\r\n", {1}),
            "1\r\nX\r\n3\r\n4\r\n5\r\n");
  // Each kept line keeps its own end: unchanged and rejected lines the prior's, accepted lines the
  // proposal's.
  EXPECT_EQ(apply_hunk_decisions("a\r\nb\r\nc\r\nd\r\n", "a\nB\nc\nD\n", {1}),
            "a\r\nB\nc\r\nd\r\n");
}

TEST(ApplyHunkDecisions, ATrailingBlankLineIsKept) {
  EXPECT_EQ(apply_hunk_decisions("1\n2\n3\n4\n5\n\n", "1\nX\n3\n4\nY\n\n", {0}),
            "1\n2\n3\n4\nY\n\n");
  // The only line kept is blank: it keeps its LF.
  EXPECT_EQ(apply_hunk_decisions("a\n\n", "\nb\n", {1}), "\n");
}

TEST(ApplyHunkDecisions, WithoutFinalLfTheRebuiltTextEndsWithoutOne) {
  EXPECT_EQ(apply_hunk_decisions("1\n2\n3\n4\n5", "1\nX\n3\n4\nY", {0}), "1\n2\n3\n4\nY");
  EXPECT_EQ(apply_hunk_decisions("1\n2\n3\n4\n5", "1\nX\n3\n4\nY", {1}), "1\nX\n3\n4\n5");
}

// The prior text's last line had no LF; lines of an accepted hunk now follow it, so it takes the
// proposal's end for that line.
TEST(ApplyHunkDecisions, ALineThatEndedItsTextTakesTheOtherEndWhenLinesFollow) {
  EXPECT_EQ(apply_hunk_decisions("p\na\nb", "q\na\nb\r\nc\n", {0}), "p\na\nb\r\nc\n");
}

TEST(ApplyHunkDecisions, IndicesThatNameNoHunkChangeNothing) {
  // Two entries, two hunks, but only hunk 0 is really rejected.
  EXPECT_EQ(apply_hunk_decisions(kPrior, kProposed, {0, 7}), "1\n2\n3\n4\nY\n");
  // Only stale entries: as if nothing were rejected.
  EXPECT_EQ(apply_hunk_decisions("a\r\nb\r\nc\r\n", "a\nB\nc\n", {5, 6}), "a\nB\nc\n");
  EXPECT_EQ(apply_hunk_decisions(kPrior, kProposed, {2, 3}), kProposed);
  // Every hunk and a stale one: the prior text.
  EXPECT_EQ(apply_hunk_decisions(kPrior, kProposed, {0, 1, 9}), kPrior);
  // A file without hunks.
  EXPECT_EQ(apply_hunk_decisions("a\n", "a\r\n", {0}), "a\r\n");
}

}  // namespace
}  // namespace vy::app
