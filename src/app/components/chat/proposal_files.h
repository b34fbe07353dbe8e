#pragma once
// The one place where the agent loop's proposed file changes become the review's proposal files.

#include <vector>

#include "app/state/proposal.h"
#include "core/cycle/edit_proposal.h"

namespace vy::app {

FileEditOperation to_proposal_operation(vy::FileEditOperation operation);

// In order; no hunk decided or reviewed yet.
std::vector<ProposalFile> proposal_files_from_changes(
    const std::vector<ProposedFileChange>& changes);

}  // namespace vy::app
