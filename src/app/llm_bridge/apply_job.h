#pragma once
// Applying a reviewed proposal: the hunks the user kept in each file become one staging
// transaction, written on the runtime's blocking pool, reported with one ChangesApplied or one
// RunFailed. What an apply killed midway left is rolled back first; then, in the targets' write
// turns (held until the commit has ended), a file whose text on disk is no longer the proposal's
// prior text is refused, so an edit made since the review, or saved while the apply ran, is never
// overwritten.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "app/llm_bridge/run_events.h"
#include "app/state/proposal.h"
#include "core/fs_context/staged_change.h"
#include "core/runtime/runtime.h"
#include "core/runtime/write_turns.h"

namespace vy::app {

inline constexpr std::string_view kProposalEmpty = "proposal is empty";
inline constexpr std::string_view kNoAcceptedChanges = "proposal has no accepted changes";

// One change per file whose merged text differs from its prior text, in the proposal's order.
std::vector<StagedChange> accepted_staged_changes(const std::vector<ProposalFile>& files);

// Refuses ("file changed on disk since the proposal was made: <path>") the first file that will be
// written whose current text differs from its `original` (no file counts as the empty text).
Status check_proposal_targets(const std::filesystem::path& root,
                              const std::vector<ProposalFile>& files,
                              std::span<const StagedChange> changes);

// The write turns of all the changes' files (none without `turns`), waited for.
std::vector<WriteTurns::Turn> wait_for_apply_turns(WriteTurns* turns,
                                                   const std::filesystem::path& root,
                                                   std::span<const StagedChange> changes);

void apply_accepted_changes(Proposal proposal, std::optional<std::filesystem::path> workspace_root,
                            ChatRunSender events, std::shared_ptr<Runtime> runtime,
                            std::stop_token stop, std::shared_ptr<WriteTurns> turns = nullptr);

}  // namespace vy::app
