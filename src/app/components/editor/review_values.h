#pragma once
// The values the review regions of the editor draw, computed from copies of the proposal and the
// view's review fields: counts, file entries, hunk chips, the active-hunk bar, control states,
// hint texts and the review rows. Pure, so every rule is testable without a window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/editor/editor_texts.h"
#include "app/components/editor/review_texts.h"
#include "app/proposal_diff/line_diff.h"
#include "app/proposal_diff/line_diff_cache.h"
#include "app/state/proposal.h"

namespace vy::app {

inline constexpr std::size_t kMaxReviewFileEntries = 12;
inline constexpr std::size_t kMaxHunkChips = 96;
inline constexpr std::size_t kMaxReviewDiffLines = 1200;

struct ChangeKindLook {
  std::string_view tag;  // "NEW", "MOD", "DEL" in both languages
  EditorText label;
  std::uint32_t strong;
  std::uint32_t light;
};
EditorText change_kind_label(FileEditOperation kind);
ChangeKindLook change_kind_look(FileEditOperation kind, const ThemePalette& palette);

// One hunk of the file under review, as the regions see it.
struct HunkFacts {
  DiffHunk hunk{};
  std::size_t changed_lines = 0;  // Added or Removed lines of the hunk
  bool rejected = false;          // in rejected_hunks
  bool decided = false;           // in reviewed_hunks
  bool collapsed = false;
  bool active = false;
};

// `active_index`: the active hunk's index when it names this file.
std::vector<HunkFacts> hunk_facts(const ProposalFile& file, const std::vector<DiffLine>& lines,
                                  const std::vector<DiffHunk>& hunks,
                                  const std::set<std::uint64_t>* collapsed,
                                  std::optional<std::uint64_t> active_index);

struct ReviewCounts {
  std::size_t hunks = 0;          // H
  std::size_t changed_lines = 0;  // L
  std::size_t included = 0;       // I: hunks not rejected
  std::size_t decided = 0;        // D = min(H, |reviewed|)
  std::size_t pending = 0;        // P = H - D
  bool no_decision = false;       // nothing rejected and D = 0
};
ReviewCounts review_counts(const ProposalFile& file, const std::vector<HunkFacts>& hunks);

struct KindTotals {
  std::size_t new_files = 0, modified = 0, deleted = 0;
};
KindTotals kind_totals(const std::vector<ProposalFile>& files);

struct ReviewFileEntry {
  std::string path;
  FileEditOperation kind = FileEditOperation::Update;
  std::size_t hunks = 0;     // H_f
  std::size_t included = 0;  // I_f
  std::size_t pending = 0;   // P_f
  bool selected = false;
  bool comparing = false;  // its diff is not ready yet: no counts
};
// The listed files: the first twelve, in proposal order. The diff of `known_file` (a file of the
// proposal or a copy of one) is `known_diff`, null while it is being computed; the other files'
// diffs come from `diffs`.
std::vector<ReviewFileEntry> review_file_entries(
    const Proposal& proposal, const ProposalFile* known_file = nullptr,
    const std::shared_ptr<const LineDiffResult>& known_diff = nullptr,
    const DiffLookup& diffs = shared_line_diff_cache());

struct WholeFileControls {
  bool accept_disabled = false;
  bool reject_disabled = false;
  bool revert_disabled = false;
};
WholeFileControls whole_file_controls(const ReviewCounts& counts, bool busy);

std::string review_totals_text(std::size_t file_count, const ReviewCounts& counts, bool russian);
// Progress while busy, else the last outcome, else the pending count or the completion text.
std::string review_status_text(const Proposal& proposal, const ReviewCounts& counts, bool russian);
// The "Apply" button's text-button variant: warning (2) while hunks are pending, else primary (0).
std::uint8_t apply_button_variant(const ReviewCounts& counts);

enum class HunkChipState : std::uint8_t { Active, Rejected, Accepted, Pending };
HunkChipState hunk_chip_state(const HunkFacts& hunk);

struct ChipLook {
  std::uint32_t text, border, background;
};
ChipLook hunk_chip_look(HunkChipState state, const ThemePalette& palette);

// The chips drawn: the first 96 hunks; `overflow` counts the others.
struct HunkOverview {
  std::size_t chips = 0;
  std::size_t overflow = 0;
};
HunkOverview hunk_overview(std::size_t hunk_count);
std::string overflow_chip_text(std::size_t overflow);

struct ActiveHunkBar {
  std::size_t position = 0;  // 1-based
  std::size_t hunk_count = 0;
  std::size_t changed_lines = 0;
  bool rejected = false;
  bool accepted = false;
  bool collapsed = false;
  bool next_pending_disabled = false;
  bool collapse_disabled = false;
  bool accept_disabled = false;
  bool reject_disabled = false;
};
// None when no hunk of the file is active.
std::optional<ActiveHunkBar> active_hunk_bar(const std::vector<HunkFacts>& hunks,
                                             const ReviewCounts& counts, bool busy);
std::string active_hunk_bar_text(const ActiveHunkBar& bar, bool russian);
std::uint32_t active_hunk_bar_color(const ActiveHunkBar& bar, const ThemePalette& palette);

std::string review_file_hint(const ReviewFileEntry& entry, bool russian);
std::string hunk_chip_hint(const HunkFacts& hunk, bool russian);

// The review rows: a header before each hunk, a placeholder for a collapsed one, a row per diff
// line; only diff lines below 1,200 are drawn.
enum class ReviewRowKind : std::uint8_t { HunkHeader, CollapsedHunk, Line };
struct ReviewRow {
  ReviewRowKind kind = ReviewRowKind::Line;
  std::size_t line = 0;             // diff line index (Line)
  std::optional<std::size_t> hunk;  // position in the hunk list (headers, placeholders, hunk lines)
  friend bool operator==(const ReviewRow&, const ReviewRow&) = default;
};
std::vector<ReviewRow> review_rows(const std::vector<DiffLine>& lines,
                                   const std::vector<HunkFacts>& hunks);

struct DiffRowLook {
  std::uint32_t strip, background, text, text_background;
  std::string_view marker;
};
// `hunk`: the hunk the line lies in, if any.
DiffRowLook diff_row_look(DiffLineKind kind, const HunkFacts* hunk, const ThemePalette& palette);

struct HunkHeaderLook {
  std::uint32_t background, strip, label;
};
HunkHeaderLook hunk_header_look(const HunkFacts& hunk, const ThemePalette& palette);
std::string hunk_header_label(const HunkFacts& hunk, bool russian);

// The active hunk header's own chips.
struct HunkHeaderControls {
  bool next_pending_disabled = false;
  bool accept_disabled = false;
  bool reject_disabled = false;
};
HunkHeaderControls hunk_header_controls(const HunkFacts& hunk, const ReviewCounts& counts,
                                        bool busy);

// A diff line's number right-aligned in four characters; four spaces without one.
std::string diff_number_cell(std::optional<std::uint32_t> number);

}  // namespace vy::app
