#pragma once
// The line diffs of the proposal's files for the views that draw them (the proposal card, the
// editor's review list and review mode). A frame never computes one: a file whose pair the state's
// review_diffs lacks is diffed by a job on the blocking pool, and its readers draw a placeholder
// until it is ready. The job copies the texts under the review's read lock, diffs every file of the
// proposal the store lacks (dropping the pairs of files no longer proposed), and raises the UI
// revision after each, so the views draw again; a proposal written while it ran is looked at before
// it ends.

#include <memory>

#include "app/proposal_diff/line_diff_cache.h"
#include "app/state/app_state.h"
#include "app/state/proposal.h"

namespace vy::app {

// The file's diff, computed now when the store lacks it (for a reader that may wait).
std::shared_ptr<const LineDiffResult> review_diff_now(AppState& state, const ProposalFile& file);

// A lookup for readers that must not wait: a pair's diff when the store holds it, otherwise null
// while the job computes the proposal's missing diffs.
DiffLookup review_diffs_when_ready(const std::shared_ptr<AppState>& state);

// Whether the store holds the diff of every file of the proposal under review.
bool review_diffs_ready(AppState& state);

}  // namespace vy::app
