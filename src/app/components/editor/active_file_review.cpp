#include "app/components/editor/active_file_review.h"

#include <algorithm>

namespace vy::app {

const ProposalFile* find_proposal_file(const Proposal& proposal, std::string_view active_path) {
  for (const ProposalFile& file : proposal.files) {
    if (file.path == active_path) return &file;
  }
  return nullptr;
}

std::optional<ActiveFileReview> build_active_file_review(const Proposal& proposal,
                                                         std::string_view active_path,
                                                         LineDiffCache& cache) {
  const ProposalFile* file = find_proposal_file(proposal, active_path);
  if (file == nullptr) return std::nullopt;
  ActiveFileReview review{.file = *file, .diff = cache.diff(file->original, file->proposed)};
  review.changed_lines = static_cast<std::size_t>(
      std::count_if(review.diff_lines().begin(), review.diff_lines().end(),
                    [](const DiffLine& line) { return line.kind != DiffLineKind::Unchanged; }));
  review.line_count =
      1 + static_cast<std::size_t>(std::count(file->proposed.begin(), file->proposed.end(), '\n'));
  review.included_hunks = static_cast<std::size_t>(std::count_if(
      review.hunks().begin(), review.hunks().end(),
      [&](const DiffHunk& hunk) { return !file->rejected_hunks.contains(hunk.index); }));
  review.file_entries = review_file_entries(proposal, file, &review.hunks());
  return review;
}

}  // namespace vy::app
