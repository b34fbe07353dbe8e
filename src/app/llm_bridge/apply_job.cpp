#include "app/llm_bridge/apply_job.h"

#include <algorithm>
#include <mutex>

#include "app/llm_bridge/architect_run.h"
#include "app/proposal_diff/line_diff.h"
#include "core/cycle/edit_proposal.h"
#include "core/git_ops/staging.h"
#include "core/git_ops/staging_recovery.h"
#include "core/runtime/write_turn_sets.h"
#include "core/support/file_write_lock.h"

namespace vy::app {

std::vector<StagedChange> accepted_staged_changes(const std::vector<ProposalFile>& files) {
  std::vector<StagedChange> changes;
  for (const ProposalFile& file : files) {
    std::string merged = apply_hunk_decisions(file.original, file.proposed, file.rejected_hunks);
    if (merged == file.original) continue;
    changes.push_back({file.path, std::move(merged), file.operation == FileEditOperation::Delete});
  }
  return changes;
}

Status check_proposal_targets(const std::filesystem::path& root,
                              const std::vector<ProposalFile>& files,
                              std::span<const StagedChange> changes) {
  for (const StagedChange& change : changes) {
    for (const ProposalFile& file : files) {
      if (file.path != change.path) continue;
      auto current = read_current_text(root, file.path);
      if (!current || *current != file.original) {
        return fail("file changed on disk since the proposal was made: " + file.path);
      }
      break;
    }
  }
  return ok();
}

std::vector<WriteTurns::Turn> wait_for_apply_turns(WriteTurns* turns,
                                                   const std::filesystem::path& root,
                                                   std::span<const StagedChange> changes) {
  std::vector<std::string> paths;
  paths.reserve(changes.size());
  for (const StagedChange& change : changes) paths.push_back(change.path);
  return wait_for_workspace_turns(turns, root, std::move(paths));
}

namespace {

// The write locks of the targets, taken in the order of their paths (as every apply takes them,
// so two applies in two windows never wait for each other both).
std::vector<FileWriteLock> lock_apply_targets(const std::filesystem::path& root,
                                              std::span<const StagedChange> changes) {
  std::vector<std::filesystem::path> paths;
  for (const StagedChange& change : changes) {
    std::string slashed = change.path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    paths.push_back((root / slashed).lexically_normal());
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  std::vector<FileWriteLock> locks;
  for (const std::filesystem::path& path : paths) locks.push_back(lock_file_for_write(path));
  return locks;
}

}  // namespace

void apply_accepted_changes(Proposal proposal, std::optional<std::filesystem::path> workspace_root,
                            ChatRunSender events, std::shared_ptr<Runtime> runtime,
                            std::stop_token stop, std::shared_ptr<WriteTurns> turns) {
  const JobEvents job(std::move(events), stop);
  run_job_body(job, [&]() -> Status {
    if (!workspace_root) return fail(std::string(kWorkspaceNotOpened));
    if (proposal.files.empty()) return fail(std::string(kProposalEmpty));
    std::vector<StagedChange> changes = accepted_staged_changes(proposal.files);
    if (changes.empty()) return fail(std::string(kNoAcceptedChanges));
    (void)recover_interrupted_applies(*workspace_root, turns.get());
    // In the targets' turns: a save asked before the commit has landed when the targets are
    // looked at, and one asked after waits for the commit (and finds the file changed).
    const std::vector<WriteTurns::Turn> held =
        wait_for_apply_turns(turns.get(), *workspace_root, changes);
    // From the look at the targets to the commit's last rename: a save in another window of the
    // program waits for the commit, then finds the file changed.
    const std::vector<FileWriteLock> locked = lock_apply_targets(*workspace_root, changes);
    if (auto unchanged = check_proposal_targets(*workspace_root, proposal.files, changes);
        !unchanged) {
      return unchanged;
    }
    // The transaction runs to its end even when the job is aborted meanwhile.
    auto written = std::make_shared<std::optional<Result<StagingOutcome>>>();
    TaskHandle write = runtime->spawn_blocking(
        [written, root = *workspace_root, changes = std::move(changes)](std::stop_token) mutable {
          *written = apply_staged_writes(root, std::move(changes));
        });
    write.join();
    if (!written->has_value()) return fail("the staged write did not run");
    if (!**written) return std::unexpected(std::move((*written)->error()));
    job.send(ChangesApplied{std::move(***written)});
    return ok();
  });
}

}  // namespace vy::app
