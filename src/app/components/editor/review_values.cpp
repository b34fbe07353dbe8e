/*
 * Turns a proposal, its line diffs and the view's review fields into plain values for drawing.
 * Data flows in steps: hunk_facts joins each hunk with the file's decisions, review_counts sums
 * those facts, and the control, bar, chip and text functions work from the facts and counts. Facts
 * and counts passed together must come from the same file and diff, or positions and totals
 * disagree. Nothing here changes the proposal; the one shared resource is the diff lookup that
 * review_file_entries calls for files whose diff it was not given.
 */
#include "app/components/editor/review_values.h"

#include <algorithm>

#include "app/components/editor/editor_labels.h"
#include "app/proposal_diff/line_diff_cache.h"

namespace vy::app {

// Update leaves the switch and shares the final return with any value outside the enumerators, so
// a label comes back in every case.
EditorText change_kind_label(FileEditOperation kind) {
  switch (kind) {
    case FileEditOperation::Create:
      return EditorText::KindNewFile;
    case FileEditOperation::Delete:
      return EditorText::KindDeleted;
    case FileEditOperation::Update:
      break;
  }
  return EditorText::KindModified;
}

// The label is a text id, not a string, so the caller picks the language later; the tag is fixed.
ChangeKindLook change_kind_look(FileEditOperation kind, const ThemePalette& palette) {
  switch (kind) {
    case FileEditOperation::Create:
      return {"NEW", change_kind_label(kind), palette.success, palette.success_soft};
    case FileEditOperation::Delete:
      return {"DEL", change_kind_label(kind), palette.danger, palette.danger_soft};
    case FileEditOperation::Update:
      break;
  }
  return {"MOD", change_kind_label(kind), palette.accent, palette.accent_soft};
}

// The result keeps the order and length of `hunks`, so a position in one list is valid in the
// other. Decisions are looked up by hunk.index, not by position.
std::vector<HunkFacts> hunk_facts(const ProposalFile& file, const std::vector<DiffLine>& lines,
                                  const std::vector<DiffHunk>& hunks,
                                  const std::set<std::uint64_t>* collapsed,
                                  std::optional<std::uint64_t> active_index) {
  std::vector<HunkFacts> facts;
  facts.reserve(hunks.size());
  for (const DiffHunk& hunk : hunks) {
    HunkFacts f{.hunk = hunk};
    for (std::size_t i = hunk.start; i < hunk.end && i < lines.size(); ++i) {
      if (lines[i].kind != DiffLineKind::Unchanged) ++f.changed_lines;
    }
    f.rejected = file.rejected_hunks.contains(hunk.index);
    f.decided = file.reviewed_hunks.contains(hunk.index);
    // A null set means that nothing is collapsed.
    f.collapsed = collapsed && collapsed->contains(hunk.index);
    // An empty active_index equals no index, so no hunk becomes active.
    f.active = active_index == hunk.index;
    facts.push_back(f);
  }
  return facts;
}

// Included hunks are those not rejected, so a hunk nobody has decided on counts as both included
// and pending.
ReviewCounts review_counts(const ProposalFile& file, const std::vector<HunkFacts>& hunks) {
  ReviewCounts c;
  c.hunks = hunks.size();
  for (const HunkFacts& h : hunks) {
    c.changed_lines += h.changed_lines;
    if (!h.rejected) ++c.included;
  }
  // The clamp keeps the unsigned subtraction below from wrapping when reviewed_hunks holds more
  // indexes than the diff has hunks: 3 hunks and 5 reviewed indexes give 3 decided and 0 pending.
  c.decided = std::min(c.hunks, file.reviewed_hunks.size());
  c.pending = c.hunks - c.decided;
  c.no_decision = file.rejected_hunks.empty() && c.decided == 0;
  return c;
}

// Counts every file of the list it is given, without the cap that review_file_entries applies.
KindTotals kind_totals(const std::vector<ProposalFile>& files) {
  KindTotals totals;
  for (const ProposalFile& file : files) {
    switch (file.operation) {
      case FileEditOperation::Create:
        ++totals.new_files;
        break;
      case FileEditOperation::Update:
        ++totals.modified;
        break;
      case FileEditOperation::Delete:
        ++totals.deleted;
        break;
    }
  }
  return totals;
}

std::vector<ReviewFileEntry> review_file_entries(
    const Proposal& proposal, const ProposalFile* known_file,
    const std::shared_ptr<const LineDiffResult>& known_diff, const DiffLookup& diffs) {
  std::vector<ReviewFileEntry> entries;
  const std::size_t count = std::min(proposal.files.size(), kMaxReviewFileEntries);
  entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ProposalFile& file = proposal.files[i];
    ReviewFileEntry e{.path = file.path, .kind = file.operation};
    e.selected = proposal.selected_file == file.path;
    // Looking a pair up hashes both texts, so the review file's known diff spares a second pass.
    const bool known =
        known_file && (&file == known_file ||
                       (file.path == known_file->path && file.original == known_file->original &&
                        file.proposed == known_file->proposed));
    const std::shared_ptr<const LineDiffResult> diff =
        known ? known_diff : diffs(file.original, file.proposed);
    // For the known file a null diff means it is still being computed, and no lookup is made in
    // its place. The entry is still listed, with its counts left at zero and `comparing` telling
    // the reader not to trust them.
    if (!diff) {
      e.comparing = true;
      entries.push_back(std::move(e));
      continue;
    }
    const std::vector<DiffHunk>& hunks = diff->hunks;
    e.hunks = hunks.size();
    // Clamped like review_counts, so pending cannot wrap below zero.
    e.pending = e.hunks - std::min(e.hunks, file.reviewed_hunks.size());
    // Included by membership, like the file under review, so a stale index counts for nothing.
    e.included =
        static_cast<std::size_t>(std::count_if(hunks.begin(), hunks.end(), [&](const DiffHunk& h) {
          return !file.rejected_hunks.contains(h.index);
        }));
    entries.push_back(std::move(e));
  }
  return entries;
}

// A file without hunks has nothing pending and nothing included, so accept and reject are both
// off. Revert depends on no_decision, which also looks at the rejected set.
WholeFileControls whole_file_controls(const ReviewCounts& counts, bool busy) {
  return {.accept_disabled = busy || counts.pending == 0,
          .reject_disabled = busy || counts.included == 0,
          .revert_disabled = busy || counts.no_decision};
}

std::string review_totals_text(std::size_t file_count, const ReviewCounts& counts, bool russian) {
  return review_text(ReviewText::Totals, russian, file_count, counts.changed_lines, counts.included,
                     counts.hunks, counts.pending);
}

// The order of the tests is the precedence: a run in progress hides an earlier outcome, and an
// outcome hides the pending count even while hunks are pending.
std::string review_status_text(const Proposal& proposal, const ReviewCounts& counts, bool russian) {
  if (proposal.applying) return proposal.apply_status;
  if (proposal.outcome) return *proposal.outcome;
  if (counts.pending > 0) return review_text(ReviewText::StillPending, russian, counts.pending);
  // This text has no placeholders, so the plain overload returns a view, which is copied into the
  // string the function returns.
  return std::string(review_text(ReviewText::ReviewCompleted, russian));
}

std::uint8_t apply_button_variant(const ReviewCounts& counts) {
  return counts.pending > 0 ? 2 : 0;
}

// The first match wins, so an active hunk shows as active whatever its decision, and a rejected
// one is not shown as accepted although it may be decided too.
HunkChipState hunk_chip_state(const HunkFacts& hunk) {
  if (hunk.active) return HunkChipState::Active;
  if (hunk.rejected) return HunkChipState::Rejected;
  if (hunk.decided) return HunkChipState::Accepted;
  return HunkChipState::Pending;
}

ChipLook hunk_chip_look(HunkChipState state, const ThemePalette& p) {
  switch (state) {
    case HunkChipState::Active:
      return {p.bg, p.accent_strong, p.accent};
    case HunkChipState::Rejected:
      return {p.warning, p.warning, p.danger_soft};
    case HunkChipState::Accepted:
      return {p.success, p.success, p.success_soft};
    case HunkChipState::Pending:
      break;
  }
  return {p.text_secondary, p.border_strong, p.bg_raised};
}

// Taking the minimum first keeps the subtraction from wrapping: 100 hunks give 96 chips and 4 in
// overflow, drawn as "+4", while 10 hunks give 10 and 0.
HunkOverview hunk_overview(std::size_t hunk_count) {
  const std::size_t chips = std::min(hunk_count, kMaxHunkChips);
  return {chips, hunk_count - chips};
}

std::string overflow_chip_text(std::size_t overflow) {
  return "+" + std::to_string(overflow);
}

std::optional<ActiveHunkBar> active_hunk_bar(const std::vector<HunkFacts>& hunks,
                                             const ReviewCounts& counts, bool busy) {
  const auto it =
      std::find_if(hunks.begin(), hunks.end(), [](const HunkFacts& h) { return h.active; });
  if (it == hunks.end()) return std::nullopt;
  ActiveHunkBar bar;
  // Counts the place in the list from 1, so the third hunk shows 3 whatever its own index is.
  bar.position = static_cast<std::size_t>(it - hunks.begin()) + 1;
  bar.hunk_count = hunks.size();
  bar.changed_lines = it->changed_lines;
  bar.rejected = it->rejected;
  // Both flags stay false for a hunk that is neither rejected nor decided, which the bar's text
  // and colour read as pending.
  bar.accepted = !it->rejected && it->decided;
  bar.collapsed = it->collapsed;
  // Off when nothing is pending and also when every hunk still is.
  bar.next_pending_disabled = busy || counts.pending == 0 || counts.pending == counts.hunks;
  bar.collapse_disabled = busy;
  // Accept and reject are opposites here: a hunk that is not rejected already belongs to the set,
  // so accept is offered for a rejected one.
  bar.accept_disabled = busy || !it->rejected;
  bar.reject_disabled = busy || it->rejected;
  return bar;
}

// The state word is itself a looked-up text in the same language and goes in as the last argument.
// Position 2 of 5 with 7 changed lines, rejected, reads "Hunk 2 / 5 · 7 lines · will be excluded".
std::string active_hunk_bar_text(const ActiveHunkBar& bar, bool russian) {
  const ReviewText word = bar.rejected   ? ReviewText::BarWillBeExcluded
                          : bar.accepted ? ReviewText::BarWillBeApplied
                                         : ReviewText::BarPendingReview;
  return review_text(ReviewText::BarStatus, russian, bar.position, bar.hunk_count,
                     bar.changed_lines, review_text(word, russian));
}

std::uint32_t active_hunk_bar_color(const ActiveHunkBar& bar, const ThemePalette& palette) {
  if (bar.rejected) return palette.warning;
  if (bar.accepted) return palette.accent;
  return palette.text_secondary;
}

std::string review_file_hint(const ReviewFileEntry& entry, bool russian) {
  // The counts of such an entry are still zero, so the hint leaves them out and names the
  // comparison instead.
  if (entry.comparing) {
    return entry.path + " · " + std::string(editor_text(change_kind_label(entry.kind), russian)) +
           " · " + std::string(review_text(ReviewText::Comparing, russian));
  }
  return review_text(ReviewText::FileHint, russian, entry.path,
                     editor_text(change_kind_label(entry.kind), russian), entry.included,
                     entry.hunks, entry.pending);
}

std::string hunk_chip_hint(const HunkFacts& hunk, bool russian) {
  // Tests `decided` first, so a hunk without a review reads as pending even if it is in the
  // rejected set.
  const ReviewText word = !hunk.decided   ? ReviewText::ChipPendingReview
                          : hunk.rejected ? ReviewText::BarWillBeExcluded
                                          : ReviewText::BarWillBeApplied;
  // An empty view fills the last placeholder of an expanded hunk, so the template needs no second
  // form.
  const std::string_view suffix =
      hunk.collapsed ? review_text(ReviewText::CollapsedSuffix, russian) : std::string_view{};
  return review_text(ReviewText::ChipHint, russian, hunk.hunk.index + 1, hunk.changed_lines,
                     review_text(word, russian), suffix);
}

std::vector<ReviewRow> review_rows(const std::vector<DiffLine>& lines,
                                   const std::vector<HunkFacts>& hunks) {
  std::vector<ReviewRow> rows;
  // A hunk that starts at or past this limit gets no header either.
  const std::size_t limit = std::min(lines.size(), kMaxReviewDiffLines);
  const std::size_t n = hunks.size();
  std::size_t h = 0;
  for (std::size_t i = 0; i < limit;) {
    if (h < n && hunks[h].hunk.start == i) {
      rows.push_back({ReviewRowKind::HunkHeader, i, h});
      if (hunks[h].collapsed) {
        rows.push_back({ReviewRowKind::CollapsedHunk, i, h});
        // Jumps over the hidden lines and moves to the next hunk in the same step; without the
        // second move the walk would go on testing a hunk already behind it.
        i = hunks[h].hunk.end;
        ++h;
        continue;
      }
    }
    const bool inside = h < n && hunks[h].hunk.start <= i && i < hunks[h].hunk.end;
    rows.push_back({ReviewRowKind::Line, i, inside ? std::optional<std::size_t>(h) : std::nullopt});
    ++i;
    // Leaves the hunk once its last line is out, so a hunk that starts right at this end still
    // gets its header on the next turn.
    if (h < n && i >= hunks[h].hunk.end) ++h;
  }
  return rows;
}

DiffRowLook diff_row_look(DiffLineKind kind, const HunkFacts* hunk, const ThemePalette& p) {
  DiffRowLook look{p.text_muted, p.bg, p.text, 0, " "};
  // Rejection is tested before the line's kind, so added and removed lines of a rejected hunk look
  // alike.
  if (hunk && hunk->rejected) {
    // A rejected hunk keeps none of its changes: no colours of its own, blank markers.
    look = {hunk->active ? p.accent : p.warning, p.bg_raised, p.text_secondary, 0, " "};
  } else if (kind == DiffLineKind::Added) {
    look = {hunk && hunk->active ? p.accent : p.success, p.success_soft, p.success, 0, "+"};
  } else if (kind == DiffLineKind::Removed) {
    look = {hunk && hunk->active ? p.accent : p.danger, p.danger_soft, p.danger, 0, "-"};
  }
  // The zeros above are replaced here. An active hunk changes the background behind the text
  // alone, so the rest of the row keeps the colour of its kind.
  look.text_background = look.background;
  if (hunk && hunk->active) {
    look.text_background = kind == DiffLineKind::Unchanged ? p.bg_selected : p.bg_highlight;
  }
  return look;
}

// Being active decides background and strip, while rejection decides the label: an active rejected
// hunk gets the selected background, the accent strip and a warning label.
HunkHeaderLook hunk_header_look(const HunkFacts& hunk, const ThemePalette& p) {
  HunkHeaderLook look;
  look.background = hunk.active ? p.bg_selected : hunk.rejected ? p.bg_raised : p.bg_surface;
  look.strip = hunk.active ? p.accent : hunk.rejected ? p.warning : p.text_muted;
  look.label = hunk.rejected                 ? p.warning
               : hunk.active && hunk.decided ? p.accent
                                             : p.text_secondary;
  return look;
}

std::string hunk_header_label(const HunkFacts& hunk, bool russian) {
  const ReviewText word = !hunk.decided   ? ReviewText::BarPendingReview
                          : hunk.rejected ? ReviewText::RowRejected
                                          : ReviewText::RowAccepted;
  return review_text(ReviewText::HunkLabel, russian, hunk.hunk.index + 1, hunk.changed_lines,
                     review_text(word, russian));
}

// Follows the accept and reject rules of active_hunk_bar, so header chips and bar offer the same
// choice for one hunk.
HunkHeaderControls hunk_header_controls(const HunkFacts& hunk, const ReviewCounts& counts,
                                        bool busy) {
  return {.next_pending_disabled = counts.pending == 0 || counts.pending == counts.hunks,
          .accept_disabled = busy || !hunk.rejected,
          .reject_disabled = busy || hunk.rejected};
}

std::string diff_number_cell(std::optional<std::uint32_t> number) {
  return number ? line_number_cell(*number) : std::string("    ");
}

}  // namespace vy::app
