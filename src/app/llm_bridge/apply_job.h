#pragma once
// Applying a reviewed proposal: the hunks the user kept in each file become one staging
// transaction, written on the runtime's blocking pool, reported with one ChangesApplied or one
// RunFailed. What an apply killed midway left is rolled back first; then a file whose text on disk
// is no longer the proposal's prior text is refused, so an edit made since the review is never
// overwritten.

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/llm_bridge/run_events.h"
#include "app/state/proposal.h"
#include "core/fs_context/staged_change.h"
#include "core/runtime/runtime.h"

namespace vy::app {

inline constexpr std::string_view kProposalEmpty = "proposal is empty";
inline constexpr std::string_view kNoAcceptedChanges = "proposal has no accepted changes";

// One change per file whose merged text differs from its prior text, in the proposal's order.
std::vector<StagedChange> accepted_staged_changes(const std::vector<ProposalFile>& files);

// Refuses ("file changed on disk since the proposal was made: <path>") the first file that will be
// written whose current text differs from its `original` (no file counts as the empty text).
Status check_proposal_targets(const std::filesystem::path& root,
                              const std::vector<ProposalFile>& files,
                              const std::vector<StagedChange>& changes);

void apply_accepted_changes(Proposal proposal, std::optional<std::filesystem::path> workspace_root,
                            ChatRunSender events, std::shared_ptr<Runtime> runtime,
                            std::stop_token stop);

}  // namespace vy::app
