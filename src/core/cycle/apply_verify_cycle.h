#pragma once
// "Apply with auto-fix": writes the accepted changes, runs the project's checks and, while they
// fail, asks the model for a fix and writes it, at most `max_attempts` times; then restores the
// workspace from the snapshot taken before the first write. Once the snapshot exists, an error or
// a cancel restores it too, so a cycle never leaves half its work behind. Files the user changed
// meanwhile are kept as they are (user_changes.h): a fix is not written to a file changed since the
// cycle last wrote it, and the rollback leaves such files alone; the outcome names them. Each write
// and the rollback take the files' write turns and look at the files inside them, so a save of the
// editor lands either before the look or after the write. What the cycle writes is journaled on
// disk first (cycle_journal.h), so a cycle cut off by a kill is rolled back by the next start.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "core/cycle/cycle_events.h"
#include "core/cycle/cycle_records.h"
#include "core/cycle/edit_proposal.h"
#include "core/fs_context/staged_change.h"
#include "core/git_ops/snapshots.h"
#include "core/llm/llm_provider.h"
#include "core/prompts/model_settings.h"
#include "core/runtime/write_turns.h"
#include "core/support/result.h"

namespace vy {

inline constexpr std::uint64_t kDefaultRepairAttempts = 3;

struct CycleRequest {
  std::filesystem::path workspace_root;  // as stored; the cycle resolves it
  std::string locale;
  std::string instruction;
  std::string model;
  std::vector<StagedChange> changes;
  std::uint64_t max_attempts = kDefaultRepairAttempts;  // 0 reads as the default
  ModelSettings settings;
  // The limit of each verification command.
  std::chrono::milliseconds command_timeout{60'000};
  // The write turns of the workspace's files, shared with the other writers (the editor's saves);
  // none: the cycle waits for nobody. Keyed by the paths below `workspace_root` as given.
  std::shared_ptr<WriteTurns> write_turns;
  // Asked in the first write's turn, just before it (that the targets are still what the changes
  // were made from); a failure ends the cycle with nothing of it written.
  std::function<Status(std::span<const StagedChange>)> check_targets;
};

// Records the prior bytes of each path not yet recorded, for the rollback.
// A file that exists but cannot be read fails, naming it.
Status backup_files_for_snapshot(WorkspaceSnapshot& snapshot,
                                 std::span<const StagedChange> changes);
Status backup_files_for_snapshot(WorkspaceSnapshot& snapshot,
                                 const std::vector<std::string>& paths);

Result<CycleOutcome> run_apply_verify_cycle_with(const ChatOnce& chat, CycleRequest request,
                                                 std::unique_ptr<CycleEventSink> reporter,
                                                 std::stop_token stop);

template <llm::LlmProvider Provider>
Result<CycleOutcome> run_apply_verify_cycle(const Provider& provider, CycleRequest request,
                                            std::unique_ptr<CycleEventSink> reporter,
                                            std::stop_token stop = {}) {
  return run_apply_verify_cycle_with(
      [&](llm::ChatRequest chat) { return provider.chat(std::move(chat), stop); },
      std::move(request), std::move(reporter), stop);
}

}  // namespace vy
