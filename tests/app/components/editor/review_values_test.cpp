// The review regions' values: counts, file entries, chips, the active-hunk bar, control states,
// hint texts, review rows and their colours.

#include "app/components/editor/review_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/proposal_diff/line_diff_cache.h"

namespace vy::app {
namespace {

// Checks the values behind the review regions without opening a window. Proposals are built in
// memory from small generated texts, diffed through the shared cache and turned into one HunkFacts
// per hunk. Those facts, and the counts taken from them, then feed the functions that give control
// states, texts, rows and colours. Decisions live in the file's reviewed and rejected sets rather
// than in its text, so a test may change them after diffing and ask for fresh facts. The colour
// tests compare against the dark palette's own fields, so they pin which palette entry is used and
// not its value.
ProposalFile proposal_file(std::string path, std::string original = "", std::string proposed = "",
                           FileEditOperation operation = FileEditOperation::Update) {
  ProposalFile file;
  file.path = std::move(path);
  file.original = std::move(original);
  file.proposed = std::move(proposed);
  file.operation = operation;
  return file;
}

// A file whose every hunk replaces one line (two changed lines), unchanged lines between.
ProposalFile file_with_hunks(std::size_t n, std::string path = "src/a.ts") {
  ProposalFile file = proposal_file(std::move(path));
  for (std::size_t i = 0; i < n; ++i) {
    // The "keep" line is the same in both texts and separates the replacements. Without it,
    // neighbouring old/new pairs would run together into one hunk. With n = 2 the original reads
    // keep 0, old 0, keep 1, old 1.
    file.original =
        file.original + "keep " + std::to_string(i) + "\nold " + std::to_string(i) + "\n";
    file.proposed =
        file.proposed + "keep " + std::to_string(i) + "\nnew " + std::to_string(i) + "\n";
  }
  return file;
}

// Pairs a file with the diff of its two texts. The reviewed and rejected sets may be edited
// afterwards, but original and proposed must stay as they were when review_of ran, because diff is
// not computed again.
struct Review {
  ProposalFile file;
  std::shared_ptr<const LineDiffResult> diff;
  // Builds the facts anew on each call, so decisions changed since the last call are picked up. By
  // default hunk 0 is active and no collapsed set is given.
  std::vector<HunkFacts> facts(std::optional<std::uint64_t> active = 0,
                               const std::set<std::uint64_t>* collapsed = nullptr) const {
    return hunk_facts(file, diff->lines, diff->hunks, collapsed, active);
  }
};

Review review_of(ProposalFile file) {
  // The diff needs both texts, so it is taken before the file is moved into the result.
  auto diff = shared_line_diff_cache().diff(file.original, file.proposed);
  return {std::move(file), std::move(diff)};
}

const ThemePalette& p = kDarkPalette;

TEST(ReviewValues, ThirteenFilesListTwelveEntriesButCountThirteen) {
  Proposal proposal;
  for (int i = 0; i < 13; ++i) {
    ProposalFile f = file_with_hunks(1, "f" + std::to_string(i) + ".ts");
    // f0 is created, f1 is deleted and the other eleven are updates, which gives the 1, 1 and 11
    // expected from kind_totals below.
    f.operation = i == 0 ? FileEditOperation::Create
                         : (i == 1 ? FileEditOperation::Delete : FileEditOperation::Update);
    proposal.files.push_back(std::move(f));
  }
  proposal.selected_file = "f3.ts";
  // Entries keep the proposal's order and stop at twelve, so f12.ts gets none. The totals are
  // computed from proposal.files instead and still see all thirteen.
  const std::vector<ReviewFileEntry> entries = review_file_entries(proposal);
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_EQ(entries.front().path, "f0.ts");
  EXPECT_EQ(entries.back().path, "f11.ts");
  EXPECT_TRUE(entries[3].selected);
  EXPECT_FALSE(entries[2].selected);
  const KindTotals totals = kind_totals(proposal.files);
  EXPECT_EQ(totals.new_files, 1u);
  EXPECT_EQ(totals.deleted, 1u);
  EXPECT_EQ(totals.modified, 11u);
  // The line and hunk figures come from this one file, and only the file count covers the whole
  // proposal. Its single hunk removes one line and adds one, hence 2 lines. Being undecided, it
  // counts as included and as pending at once.
  const Review r = review_of(proposal.files[0]);
  EXPECT_EQ(review_totals_text(proposal.files.size(), review_counts(r.file, r.facts()), false),
            "13 files · 2 lines · 1 / 1 hunks included · 1 pending");
}

TEST(ReviewValues, FileEntryCountsAndHint) {
  Proposal proposal;
  ProposalFile f = file_with_hunks(4, "src\\deep\\x.ts");
  f.reviewed_hunks = {0, 1, 7};  // 7 names no hunk
  f.rejected_hunks = {1, 7};
  proposal.files.push_back(f);
  // Pending goes by the size of the reviewed set, so the stale 7 is counted there: three entries
  // against four hunks leave 1. Included asks for each real hunk whether it is rejected, so 7 has
  // no effect and hunks 0, 2 and 3 remain.
  const ReviewFileEntry e = review_file_entries(proposal).front();
  EXPECT_EQ(e.hunks, 4u);
  EXPECT_EQ(e.pending, 1u);   // 4 - min(4, 3)
  EXPECT_EQ(e.included, 3u);  // by membership
  EXPECT_EQ(review_file_hint(e, false),
            "src\\deep\\x.ts · Modified · 3 / 4 hunks included · 1 pending");
  EXPECT_EQ(review_file_hint(e, true),
            "src\\deep\\x.ts · Изменение · 3 / 4 блоков включено · 1 ожидают проверки");
}

TEST(ReviewValues, HundredHunksShowNinetySixChipsAndPlusFour) {
  // 100 hunks less the 96 chips leave 4 for the overflow chip. Exactly 96 is the largest count
  // that needs no overflow chip, which the last check pins.
  const HunkOverview overview = hunk_overview(100);
  EXPECT_EQ(overview.chips, 96u);
  EXPECT_EQ(overflow_chip_text(overview.overflow), "+4");
  EXPECT_EQ(hunk_overview(96).overflow, 0u);
}

TEST(ReviewValues, WholeFileAndBarControlsFollowTheDecisions) {
  struct Case {
    const char* name;
    // reviewed holds each decided hunk, whichever way it went, and rejected marks those decided
    // against. A hunk in reviewed alone is therefore accepted.
    std::set<std::uint64_t> reviewed, rejected;
    // Also used below as an index into facts, so it must stay under the three hunks each case has.
    std::uint64_t active;
    bool busy;
    WholeFileControls whole;
    bool next_pending_disabled, collapse_disabled, accept_disabled, reject_disabled;
    std::uint8_t apply_variant;
  };
  // The apply button's variant is 2 while hunks are pending and 0 once none is left, whether they
  // were accepted or rejected. The last row sets busy, which disables each control no matter what
  // the decisions say.
  const std::vector<Case> cases = {
      {"no decision", {}, {}, 0, false, {false, false, true}, true, false, true, false, 2},
      {"one accepted", {0}, {}, 1, false, {false, false, false}, false, false, true, false, 2},
      {"all accepted", {0, 1, 2}, {}, 2, false, {true, false, false}, true, false, true, false, 0},
      {"all rejected",
       {0, 1, 2},
       {0, 1, 2},
       0,
       false,
       {true, true, false},
       true,
       false,
       false,
       true,
       0},
      {"applying", {0}, {0}, 0, true, {true, true, true}, true, true, true, true, 2},
  };
  for (const Case& c : cases) {
    Review r = review_of(file_with_hunks(3));
    r.file.reviewed_hunks = c.reviewed;
    r.file.rejected_hunks = c.rejected;
    // Facts and counts are taken only after the case's sets are in the file. Taken earlier, they
    // would describe an undecided file.
    const auto facts = r.facts(c.active);
    const ReviewCounts counts = review_counts(r.file, facts);
    const WholeFileControls whole = whole_file_controls(counts, c.busy);
    EXPECT_EQ(whole.accept_disabled, c.whole.accept_disabled) << c.name;
    EXPECT_EQ(whole.reject_disabled, c.whole.reject_disabled) << c.name;
    EXPECT_EQ(whole.revert_disabled, c.whole.revert_disabled) << c.name;
    const std::optional<ActiveHunkBar> bar = active_hunk_bar(facts, counts, c.busy);
    // Fatal, because the bar is dereferenced right below.
    ASSERT_TRUE(bar) << c.name;
    EXPECT_EQ(bar->next_pending_disabled, c.next_pending_disabled) << c.name;
    EXPECT_EQ(bar->collapse_disabled, c.collapse_disabled) << c.name;
    EXPECT_EQ(bar->accept_disabled, c.accept_disabled) << c.name;
    EXPECT_EQ(bar->reject_disabled, c.reject_disabled) << c.name;
    EXPECT_EQ(apply_button_variant(counts), c.apply_variant) << c.name;
    // The active hunk's header is held to the same expected values as the bar, so the two places
    // that offer accept and reject cannot drift apart.
    const HunkHeaderControls header = hunk_header_controls(facts[c.active], counts, c.busy);
    EXPECT_EQ(header.accept_disabled, c.accept_disabled) << c.name;
    EXPECT_EQ(header.reject_disabled, c.reject_disabled) << c.name;
  }
}

TEST(ReviewValues, StatusLinePrefersProgressThenOutcomeThenPending) {
  Review r = review_of(file_with_hunks(3));
  r.file.reviewed_hunks = {0, 1};
  const ReviewCounts counts = review_counts(r.file, r.facts());
  Proposal proposal;
  // Two of three hunks are reviewed and the proposal has neither outcome nor progress, so the text
  // falls back to the pending count.
  EXPECT_EQ(review_status_text(proposal, counts, false), "1 hunks are still pending.");
  EXPECT_EQ(review_status_text(proposal, counts, true), "Осталось проверить 1 блоков.");
  proposal.outcome = "Written: 1 · deleted: 0";
  EXPECT_EQ(review_status_text(proposal, counts, false), "Written: 1 · deleted: 0");
  // The outcome set above is still there, so this shows that progress wins over it while applying.
  proposal.applying = true;
  proposal.apply_status = "Applying accepted changes";
  EXPECT_EQ(review_status_text(proposal, counts, false), "Applying accepted changes");
  // Four indices against three hunks: the subtraction has to be capped at the hunk count, or the
  // unsigned result would wrap.
  r.file.reviewed_hunks = {0, 1, 2, 9};  // a stale index never makes pending negative
  EXPECT_EQ(review_counts(r.file, r.facts()).pending, 0u);
  EXPECT_EQ(review_status_text(Proposal{}, review_counts(r.file, r.facts()), true),
            "Проверка изменений завершена.");
}

TEST(ReviewValues, BarAndHintTexts) {
  // The second of seven hunks, four changed lines, no decision.
  ProposalFile f = proposal_file("a.txt");
  // Hunk 1 replaces two lines with two, giving four changed lines, while the other six change two
  // each. The distinct count shows that the bar reads the active hunk and not just the first one.
  for (int i = 0; i < 7; ++i) {
    const std::string n = std::to_string(i);
    f.original = f.original + "k" + n + "\n" + (i == 1 ? "o1\no2\n" : "o" + n + "\n");
    f.proposed = f.proposed + "k" + n + "\n" + (i == 1 ? "n1\nn2\n" : "n" + n + "\n");
  }
  Review r = review_of(f);
  auto facts = r.facts(1);
  ReviewCounts counts = review_counts(r.file, facts);
  ActiveHunkBar bar = *active_hunk_bar(facts, counts, false);
  // Hunk indices start at 0 and the texts count from 1, so active index 1 reads as "Hunk 2".
  EXPECT_EQ(active_hunk_bar_text(bar, false), "Hunk 2 / 7 · 4 lines · pending review");
  EXPECT_EQ(active_hunk_bar_text(bar, true), "Блок 2 / 7 · 4 строк · ожидает ревью");
  EXPECT_EQ(active_hunk_bar_color(bar, p), p.text_secondary);

  // Hunk index 2 of a file whose hunks have five changed lines, accepted and collapsed.
  HunkFacts chip{.hunk = {2, 0, 5}, .changed_lines = 5, .decided = true, .collapsed = true};
  EXPECT_EQ(hunk_chip_hint(chip, false), "Hunk 3 · 5 lines · will be applied · collapsed");
  EXPECT_EQ(hunk_chip_hint(chip, true), "Блок 3 · 5 строк · будет применён · свернут");
  chip = {.hunk = {0, 0, 2}, .changed_lines = 2};
  EXPECT_EQ(hunk_chip_hint(chip, true), "Блок 1 · 2 строк · ожидает проверки");
  // Both flags are needed for a rejected hunk. With decided alone the hint says the hunk will be
  // applied, as in the first chip above.
  chip.decided = chip.rejected = true;
  EXPECT_EQ(hunk_chip_hint(chip, false), "Hunk 1 · 2 lines · will be excluded");
  EXPECT_EQ(review_text(ReviewText::HunkHeaderHint, false),
            "Click to focus this diff hunk and review it");
  EXPECT_EQ(review_text(ReviewText::HunkHeaderHint, true),
            "Нажми, чтобы сфокусировать этот блок diff и управлять им");
}

TEST(ReviewValues, ChipColoursActiveFirst) {
  struct Case {
    HunkFacts facts;
    HunkChipState state;
  };
  // The cases drop one flag at a time to pin the precedence: active hides a rejection, a rejection
  // hides the plain decided state, and a hunk with no flag is pending.
  for (const Case& c :
       {Case{{.rejected = true, .decided = true, .active = true}, HunkChipState::Active},
        Case{{.rejected = true, .decided = true}, HunkChipState::Rejected},
        Case{{.decided = true}, HunkChipState::Accepted}, Case{{}, HunkChipState::Pending}}) {
    EXPECT_EQ(hunk_chip_state(c.facts), c.state);
  }
  const ChipLook active = hunk_chip_look(HunkChipState::Active, p);
  EXPECT_EQ(active.background, p.accent);
  EXPECT_EQ(active.border, p.accent_strong);
  EXPECT_EQ(active.text, p.bg);
  EXPECT_EQ(hunk_chip_look(HunkChipState::Rejected, p).background, p.danger_soft);
  EXPECT_EQ(hunk_chip_look(HunkChipState::Accepted, p).text, p.success);
  EXPECT_EQ(hunk_chip_look(HunkChipState::Pending, p).background, p.bg_raised);
}

TEST(ReviewValues, RowsStopAtTwelveHundredDiffLines) {
  ProposalFile f = proposal_file("big.txt");
  for (int i = 0; i < 3000; ++i) f.original = f.original + "line " + std::to_string(i) + "\n";
  f.proposed = f.original + "tail\n";
  const Review r = review_of(f);
  const auto facts = r.facts();
  const std::vector<ReviewRow> rows = review_rows(r.diff->lines, facts);
  ASSERT_EQ(rows.size(), 1200u);
  EXPECT_EQ(rows.back(), (ReviewRow{ReviewRowKind::Line, 1199, std::nullopt}));
  for (const ReviewRow& row : rows) EXPECT_NE(row.kind, ReviewRowKind::HunkHeader);
}

TEST(ReviewValues, ACollapsedHunkIsAHeaderAndOnePlaceholder) {
  // The diff lines are "a" at 0, the forty additions at 1 to 40 and "b" at 41. Collapsing hunk 0
  // leaves its header and a placeholder, both carrying the hunk's start of 1, and the unchanged
  // lines keep their own indices.
  ProposalFile f = proposal_file("c.txt", "a\nb\n", "a\n");
  for (int i = 0; i < 40; ++i) f.proposed = f.proposed + "added " + std::to_string(i) + "\n";
  f.proposed = f.proposed + "b\n";
  const Review r = review_of(f);
  const std::set<std::uint64_t> collapsed{0};
  const auto facts = r.facts(0, &collapsed);
  const std::vector<ReviewRow> rows = review_rows(r.diff->lines, facts);
  EXPECT_EQ(rows, (std::vector<ReviewRow>{{ReviewRowKind::Line, 0, std::nullopt},
                                          {ReviewRowKind::HunkHeader, 1, 0},
                                          {ReviewRowKind::CollapsedHunk, 1, 0},
                                          {ReviewRowKind::Line, 41, std::nullopt}}));
  // end is one past the hunk's last line, so 41 - 1 gives the 40 hidden rows with no correction.
  const DiffHunk& h = facts[0].hunk;
  EXPECT_EQ(review_text(ReviewText::HiddenRows, false, h.end - h.start), "Hidden rows: 40");
  EXPECT_EQ(review_text(ReviewText::HiddenRows, true, h.end - h.start), "Скрыто строк: 40");
}

TEST(ReviewValues, DiffRowColours) {
  const HunkFacts plain{}, active{.active = true}, rejected{.rejected = true, .decided = true},
      rejected_active{.rejected = true, .decided = true, .active = true};
  struct Case {
    DiffLineKind kind;
    const HunkFacts* hunk;
    DiffRowLook look;
  };
  // An active hunk brings in accent and bg_highlight but keeps the marker of its line kind. A
  // rejected one takes the same muted colours for added and removed lines and blanks the marker.
  // The last case is both, and combines the two. An unchanged line belongs to no hunk, hence the
  // null pointer.
  const std::vector<Case> cases = {
      {DiffLineKind::Unchanged, nullptr, {p.text_muted, p.bg, p.text, p.bg, " "}},
      {DiffLineKind::Added, &plain, {p.success, p.success_soft, p.success, p.success_soft, "+"}},
      {DiffLineKind::Removed, &plain, {p.danger, p.danger_soft, p.danger, p.danger_soft, "-"}},
      {DiffLineKind::Added, &active, {p.accent, p.success_soft, p.success, p.bg_highlight, "+"}},
      {DiffLineKind::Removed, &active, {p.accent, p.danger_soft, p.danger, p.bg_highlight, "-"}},
      {DiffLineKind::Added,
       &rejected,
       {p.warning, p.bg_raised, p.text_secondary, p.bg_raised, " "}},
      {DiffLineKind::Removed,
       &rejected_active,
       {p.accent, p.bg_raised, p.text_secondary, p.bg_highlight, " "}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const DiffRowLook got = diff_row_look(cases[i].kind, cases[i].hunk, p);
    const DiffRowLook& want = cases[i].look;
    EXPECT_EQ(got.strip, want.strip) << i;
    EXPECT_EQ(got.background, want.background) << i;
    EXPECT_EQ(got.text, want.text) << i;
    EXPECT_EQ(got.text_background, want.text_background) << i;
    EXPECT_EQ(got.marker, want.marker) << i;
  }
}

TEST(ReviewValues, HunkHeaderLabelsAndColours) {
  struct Case {
    HunkFacts facts;
    const char* label;
    std::uint32_t colour;
  };
  // Being active changes the label colour only for the accepted hunk, which turns from
  // text_secondary to accent. A pending hunk stays text_secondary even when active, and a rejected
  // one uses warning.
  const std::vector<Case> cases = {
      {{.hunk = {0, 0, 2}, .changed_lines = 2, .active = true},
       "@@ hunk 1 · 2 lines · pending review",
       p.text_secondary},
      {{.hunk = {0, 0, 2}, .changed_lines = 2, .decided = true, .active = true},
       "@@ hunk 1 · 2 lines · accepted",
       p.accent},
      {{.hunk = {1, 0, 2}, .changed_lines = 2, .decided = true},
       "@@ hunk 2 · 2 lines · accepted",
       p.text_secondary},
      {{.hunk = {1, 0, 2}, .changed_lines = 2, .rejected = true, .decided = true},
       "@@ hunk 2 · 2 lines · rejected",
       p.warning},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hunk_header_label(c.facts, false), c.label);
    EXPECT_EQ(hunk_header_look(c.facts, p).label, c.colour) << c.label;
  }
  // Only the line count's unit and the decision are translated; the "@@ hunk" prefix stays the
  // same in both languages.
  EXPECT_EQ(hunk_header_label(cases[3].facts, true), "@@ hunk 2 · 2 строк · отклонён");
}

TEST(ReviewValues, LineNumberCells) {
  // Cells are padded on the left to four characters. A missing number still fills the width so
  // that columns line up, and a longer number is kept whole instead of being cut.
  EXPECT_EQ(diff_number_cell(std::nullopt), "    ");
  EXPECT_EQ(diff_number_cell(7), "   7");
  EXPECT_EQ(diff_number_cell(12345), "12345");
}

}  // namespace
}  // namespace vy::app
