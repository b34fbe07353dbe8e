#pragma once
// The review data of the active file for one drawing: present when the proposal has a file with
// exactly the active path (the first such file). The diff comes from a lookup, which may not have
// it yet: the review then draws a placeholder where its hunks go.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/components/editor/review_values.h"
#include "app/proposal_diff/line_diff.h"
#include "app/proposal_diff/line_diff_cache.h"
#include "app/state/proposal.h"

namespace vy::app {

struct ActiveFileReview {
  ProposalFile file;
  std::shared_ptr<const LineDiffResult> diff;   // null while it is being computed
  std::size_t changed_lines = 0;                // added plus removed lines
  std::size_t line_count = 1;                   // 1 + line feeds of the proposed text
  std::size_t included_hunks = 0;               // hunks whose index is not rejected
  std::vector<ReviewFileEntry> file_entries{};  // the review panel's list of the proposal's files

  // The file's diff is not ready: no lines and no hunks yet.
  bool comparing() const { return !diff; }
  // Some diff it shows is not ready: the file's own or one of the listed files'.
  bool waiting() const;
  const std::vector<DiffLine>& diff_lines() const;
  const std::vector<DiffHunk>& hunks() const;
};

// The first file of the proposal whose path equals `active_path`; nullopt when none does.
const ProposalFile* find_proposal_file(const Proposal& proposal, std::string_view active_path);

// `earlier`, a review built before for the same texts or other ones, spares counting the lines of
// a proposed text it counted already.
std::optional<ActiveFileReview> build_active_file_review(
    const Proposal& proposal, std::string_view active_path,
    const DiffLookup& diffs = shared_line_diff_cache(), const ActiveFileReview* earlier = nullptr);

}  // namespace vy::app
