// The proposal review state, driven by hand-written line diffs.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/recording_launcher.h"
#include "app/state/review_state.h"

namespace vy::app {
namespace {

using testing::StateFixture;

// A stand-in diff whose "proposed" text spells the diff out, one line per entry: "=x" unchanged,
// "+x" added, "-x" removed. The original text is ignored.
std::vector<DiffLine> scripted_diff(std::string_view, std::string_view script) {
  std::vector<DiffLine> lines;
  std::size_t at = 0;
  // An empty script never enters the loop and gives no lines, which the last hunk test below
  // relies on.
  while (at < script.size()) {
    std::size_t end = script.find('\n', at);
    // The last entry has no line feed. Its end is the script's end, and the step to end + 1 then
    // ends the loop.
    if (end == std::string_view::npos) end = script.size();
    const std::string_view entry = script.substr(at, end - at);
    DiffLine line;
    // The first character of each entry is read as its marker, so a script must not contain an
    // empty line. Anything but '+' or '-' counts as unchanged.
    line.kind = entry[0] == '+'   ? DiffLineKind::Added
                : entry[0] == '-' ? DiffLineKind::Removed
                                  : DiffLineKind::Unchanged;
    line.text = std::string(entry.substr(1));
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// "=a\n=b\n=c" against "=a\n+B\n-b\n=c\n+d": what the line diff gives for the lines a, b, c against
// a, B, c, d.
constexpr const char* kTwoHunks = "=a\n+B\n-b\n=c\n+d";
// Its hunks lie at the very start, in the middle and at the very end, so a run that touches either
// edge of the diff is covered as well.
constexpr const char* kThreeHunks = "+x\n=a\n-b\n-c\n=d\n+e";

// The script takes the place of the proposed text, so this file only makes sense together with
// scripted_diff. The sets hold hunk indices and are stored unchecked, which lets a test plant
// indices that name no hunk.
ProposalFile file(std::string path, std::string script, std::set<std::uint64_t> rejected = {},
                  std::set<std::uint64_t> reviewed = {}) {
  ProposalFile f;
  f.path = std::move(path);
  f.original = "ignored";
  f.proposed = std::move(script);
  f.rejected_hunks = std::move(rejected);
  f.reviewed_hunks = std::move(reviewed);
  return f;
}

TEST(ReviewHunks, AreTheMaximalRunsOfChangedLines) {
  EXPECT_EQ(review_hunks(file("f", kTwoHunks), scripted_diff),
            (std::vector<DiffHunk>{{0, 1, 3}, {1, 4, 5}}));
  EXPECT_EQ(review_hunks(file("f", kThreeHunks), scripted_diff),
            (std::vector<DiffHunk>{{0, 0, 1}, {1, 2, 4}, {2, 5, 6}}));
  EXPECT_TRUE(review_hunks(file("f", "=a\n=b"), scripted_diff).empty());
  EXPECT_TRUE(review_hunks(file("f", ""), scripted_diff).empty());
}

// Decisions can outlast the hunks they were made for, so the counts look only at indices the file
// still has. In the mixed case, rejected {2, 7} takes one of three and leaves 2 included; reviewed
// {0, 2, 9} settles two and leaves 1 pending. With five reviewed indices, subtracting set sizes
// would give 3 - 5 and wrap around.
TEST(ReviewHunks, CountsAndDecisionsIncludingStaleIndices) {
  struct Case {
    const char* name;
    std::set<std::uint64_t> rejected;
    std::set<std::uint64_t> reviewed;
    std::size_t included;
    std::size_t pending;
  };
  // Three hunks throughout; indices 3 and above name no hunk of the file.
  const std::vector<Case> cases = {
      {"no decisions", {}, {}, 3, 3},
      {"one rejected, two reviewed", {1}, {0, 1}, 2, 1},
      {"all accepted", {}, {0, 1, 2}, 3, 0},
      {"all rejected", {0, 1, 2}, {0, 1, 2}, 0, 0},
      {"five reviewed indices", {}, {0, 1, 2, 3, 4}, 3, 0},
      {"stale indices only", {3, 4, 5}, {3, 4, 5, 6}, 3, 3},
      {"stale and live mixed", {2, 7}, {0, 2, 9}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProposalFile f = file("f", kThreeHunks, c.rejected, c.reviewed);
    EXPECT_EQ(review_hunk_count(f, scripted_diff), 3U);
    EXPECT_EQ(review_included_hunk_count(f, scripted_diff), c.included);
    EXPECT_EQ(review_pending_hunk_count(f, scripted_diff), c.pending);
    // Unlike the counts, these two lookups report what the sets hold, for stale indices too.
    for (std::uint64_t i = 0; i < 10; ++i) {
      EXPECT_EQ(review_hunk_is_rejected(f, i), c.rejected.contains(i)) << i;
      EXPECT_EQ(review_hunk_is_decided(f, i), c.reviewed.contains(i)) << i;
    }
  }
}

class ReviewState : public ::testing::Test {
 protected:
  AppState& state() { return *fixture.state; }
  // Returns a copy, so a proposal taken before a call can be compared with the one after it.
  Proposal review() { return *state().review.read(); }
  // The reference points into the proposal passed in. With review() as the argument it lasts only
  // to the end of that statement, so use it there and don't keep it. An unknown path fails the
  // test and falls back to the first file.
  const ProposalFile& file_named(const Proposal& proposal, std::string_view path) {
    for (const ProposalFile& f : proposal.files) {
      if (f.path == path) return f;
    }
    ADD_FAILURE() << "no file " << path;
    return proposal.files.front();
  }
  // The three files have two, three and no hunks, in that order; the tests pick one by the number
  // they need.
  void install() {
    set_review_proposal(
        state(), "req", "sum",
        {file("a.rs", kTwoHunks), file("b.rs", kThreeHunks), file("c.rs", "=same")});
  }

  StateFixture fixture;
};

// A new proposal starts from nothing: results and outcome of the one before are cleared. The file
// open in the editor is selected if the proposal contains it, otherwise the first file, and with
// no files there is no selection.
TEST_F(ReviewState, InstallingSelectsTheActiveFileWhenItIsPartOfTheProposal) {
  state().review.write()->command_results.push_back({"cargo test", true});
  state().review.write()->outcome = "old";
  install();
  Proposal p = review();
  EXPECT_EQ(p.request, "req");
  EXPECT_EQ(p.summary, "sum");
  EXPECT_EQ(p.selected_file, "a.rs");
  EXPECT_TRUE(p.command_results.empty());
  EXPECT_FALSE(p.outcome.has_value());
  EXPECT_EQ(p.apply_status, "");
  EXPECT_FALSE(p.applying);

  *state().active_file.write() = "b.rs";
  install();
  EXPECT_EQ(review().selected_file, "b.rs");

  *state().active_file.write() = "elsewhere.rs";
  install();
  EXPECT_EQ(review().selected_file, "a.rs");

  set_review_proposal(state(), "r", "s", {});
  EXPECT_FALSE(review().selected_file.has_value());
}

// Paths must match exactly, so "B.rs" does not find "b.rs", and a failed choice leaves the earlier
// one in place.
TEST_F(ReviewState, SelectingAFileOutsideTheProposalKeepsTheSelection) {
  install();
  select_review_file(state(), "b.rs");
  select_review_file(state(), "B.rs");
  select_review_file(state(), "missing.rs");
  EXPECT_EQ(review().selected_file, "b.rs");
}

// Either decision marks the hunk as reviewed; a rejection also puts it in the rejected set, and a
// later acceptance takes it out again. A hunk that is reviewed but not rejected is therefore an
// accepted one.
TEST_F(ReviewState, HunkDecisionsAreRecordedOnlyForHunksOfTheFile) {
  install();
  set_review_hunk_decision(state(), "b.rs", 2, false, scripted_diff);
  EXPECT_TRUE(review_hunk_is_decided(file_named(review(), "b.rs"), 2));
  EXPECT_FALSE(review_hunk_is_rejected(file_named(review(), "b.rs"), 2));

  set_review_hunk_decision(state(), "b.rs", 2, true, scripted_diff);
  EXPECT_TRUE(review_hunk_is_decided(file_named(review(), "b.rs"), 2));
  EXPECT_TRUE(review_hunk_is_rejected(file_named(review(), "b.rs"), 2));

  set_review_hunk_decision(state(), "b.rs", 2, false, scripted_diff);
  EXPECT_FALSE(review_hunk_is_rejected(file_named(review(), "b.rs"), 2));

  // Hunk 3 of a three-hunk file, any hunk of a file without differences, an unknown path.
  const Proposal before = review();
  set_review_hunk_decision(state(), "b.rs", 3, true, scripted_diff);
  set_review_hunk_decision(state(), "c.rs", 0, true, scripted_diff);
  set_review_hunk_decision(state(), "x.rs", 0, true, scripted_diff);
  // The whole proposal is compared, so a stray index stored in any of the files would show up.
  EXPECT_EQ(review(), before);
}

// Accepting all clears earlier rejections, here hunk 0, and marks 0, 1 and 2 as reviewed.
// Rejecting all fills both sets, which leaves no hunk included. Resetting needs no diff, because
// it just empties the sets.
TEST_F(ReviewState, WholeFileDecisionsActOnTheSelectedFile) {
  accept_all_review_hunks(state(), scripted_diff);  // no proposal, nothing selected
  EXPECT_EQ(review(), Proposal{});

  install();
  select_review_file(state(), "b.rs");
  set_review_hunk_decision(state(), "b.rs", 0, true, scripted_diff);
  accept_all_review_hunks(state(), scripted_diff);
  EXPECT_EQ(file_named(review(), "b.rs").rejected_hunks, std::set<std::uint64_t>{});
  EXPECT_EQ(file_named(review(), "b.rs").reviewed_hunks, (std::set<std::uint64_t>{0, 1, 2}));

  reject_all_review_hunks(state(), scripted_diff);
  EXPECT_EQ(file_named(review(), "b.rs").rejected_hunks, (std::set<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(file_named(review(), "b.rs").reviewed_hunks, (std::set<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(review_included_hunk_count(file_named(review(), "b.rs"), scripted_diff), 0U);

  reset_review_decisions(state());
  EXPECT_TRUE(file_named(review(), "b.rs").rejected_hunks.empty());
  EXPECT_TRUE(file_named(review(), "b.rs").reviewed_hunks.empty());
  EXPECT_TRUE(file_named(review(), "a.rs").reviewed_hunks.empty());

  // A file without differences has no hunk to record, so even rejecting everything leaves both
  // sets empty.
  select_review_file(state(), "c.rs");
  reject_all_review_hunks(state(), scripted_diff);
  EXPECT_TRUE(file_named(review(), "c.rs").rejected_hunks.empty());
  EXPECT_TRUE(file_named(review(), "c.rs").reviewed_hunks.empty());
}

TEST_F(ReviewState, ClearingAndDiscardingCloseTheReview) {
  // Both functions take the same arguments and must leave the same record: files, selection and
  // the applying flag are gone, and the message stands in both status and outcome. Request,
  // summary and command results stay, so the closed review can still be told.
  for (auto close : {&clear_review_proposal, &discard_review_proposal}) {
    install();
    state().review.write()->applying = true;
    state().review.write()->command_results.push_back({"build", false});
    close(state(), "Proposal discarded");
    const Proposal p = review();
    EXPECT_TRUE(p.files.empty());
    EXPECT_FALSE(p.selected_file.has_value());
    EXPECT_FALSE(p.applying);
    EXPECT_EQ(p.apply_status, "Proposal discarded");
    EXPECT_EQ(p.outcome, "Proposal discarded");
    EXPECT_EQ(p.request, "req");
    EXPECT_EQ(p.summary, "sum");
    EXPECT_EQ(p.command_results.size(), 1U);
  }
}

// The editor decides; the assistant's proposal card and the status bar redraw from the same record,
// so every decision is a new UI revision.
TEST_F(ReviewState, EveryDecisionRaisesTheUiRevision) {
  install();
  select_review_file(state(), "b.rs");
  // The order makes each step change something: hunk 1 is rejected, accepting all undoes that,
  // rejecting all turns it round, and the reset empties the sets.
  const std::function<void()> decisions[] = {
      [&] { set_review_hunk_decision(state(), "b.rs", 1, true, scripted_diff); },
      [&] { accept_all_review_hunks(state(), scripted_diff); },
      [&] { reject_all_review_hunks(state(), scripted_diff); },
      [&] { reset_review_decisions(state()); },
  };
  for (const auto& decide : decisions) {
    // Read again before each step, so that a rise caused by an earlier decision cannot count for
    // this one.
    const auto before = state().ui_revision.load();
    decide();
    EXPECT_GT(state().ui_revision.load(), before);
  }
}

}  // namespace
}  // namespace vy::app
