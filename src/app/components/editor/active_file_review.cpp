/*
 * Builds the review of one file of a proposal: it finds the file by path, asks the lookup for its
 * diff, and derives from that diff the counts the editor draws. While the diff is missing, the
 * accessors hand out empty vectors, so callers can loop over lines and hunks without a null test.
 */
#include "app/components/editor/active_file_review.h"

#include <algorithm>

namespace vy::app {

const ProposalFile* find_proposal_file(const Proposal& proposal, std::string_view active_path) {
  for (const ProposalFile& file : proposal.files) {
    if (file.path == active_path) return &file;
  }
  return nullptr;
}

bool ActiveFileReview::waiting() const {
  return comparing() || std::ranges::any_of(file_entries, &ReviewFileEntry::comparing);
}

const std::vector<DiffLine>& ActiveFileReview::diff_lines() const {
  // Static, because the function returns a reference that has to outlive the call.
  static const std::vector<DiffLine> kNone;
  return diff ? diff->lines : kNone;
}

const std::vector<DiffHunk>& ActiveFileReview::hunks() const {
  static const std::vector<DiffHunk> kNone;
  return diff ? diff->hunks : kNone;
}

std::optional<ActiveFileReview> build_active_file_review(const Proposal& proposal,
                                                         std::string_view active_path,
                                                         const DiffLookup& diffs,
                                                         const ActiveFileReview* earlier) {
  const ProposalFile* file = find_proposal_file(proposal, active_path);
  if (file == nullptr) return std::nullopt;
  ActiveFileReview review{.file = *file, .diff = diffs(file->original, file->proposed)};
  review.changed_lines = review.diff ? review.diff->changed_lines : 0;
  const std::string_view proposed = file->proposed;
  // The same shared text (held by `earlier`, so its address is its own) has as many lines.
  const bool counted = earlier != nullptr && earlier->file.proposed.same_slice(file->proposed);
  // An empty text counts as 1 line, and both "a\nb" and "a\n" count as 2.
  review.line_count =
      counted ? earlier->line_count
              : 1 + static_cast<std::size_t>(std::count(proposed.begin(), proposed.end(), '\n'));
  // Matched by hunk index, so a rejected index that no hunk of this diff carries does not lower
  // the count.
  review.included_hunks = static_cast<std::size_t>(std::count_if(
      review.hunks().begin(), review.hunks().end(),
      [&](const DiffHunk& hunk) { return !file->rejected_hunks.contains(hunk.index); }));
  review.file_entries = review_file_entries(proposal, file, review.diff, diffs);
  return review;
}

}  // namespace vy::app
