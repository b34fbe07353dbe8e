/*
 * Undoes or clears away what interrupted applies left behind. The staging folder is listed first,
 * then each name is adopted, and recover_folder decides by the plan inside: one that cannot be
 * read or parsed leaves the folder in place, a missing one means removal only, and a usable one is
 * rolled back under the write turns of its targets. Folders with the cycle mark are set aside and
 * take the same path after the rest. Failures are not returned; results add up in one
 * StagingRecovery and details are logged.
 */
#include "core/git_ops/staging_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/fs_context/confined_files.h"
#include "core/fs_context/path_filters.h"
#include "core/git_ops/internal/transaction_folder.h"
#include "core/runtime/write_turn_sets.h"

namespace vy {

namespace fs = std::filesystem;
using staging::TransactionFolder;

namespace {

// The list is complete before the caller adopts or removes anything, so its own removals never
// fall into a running readdir. A folder that cannot be opened gives an empty list.
std::vector<std::string> transaction_names(int staging_folder) {
  std::vector<std::string> names;
  // closedir also closes the descriptor given to fdopendir, so a second one is opened through "."
  // and the caller's stays open for the adoptions.
  const int listed = ::openat(staging_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  DIR* listing = ::fdopendir(listed);
  if (listing == nullptr) {
    ::close(listed);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.starts_with(staging::kTransactionPrefix)) names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

// Written in place of the targets, named as the other writers name them. A cycle's journal names
// its entries by places of its own, not by paths.
std::vector<WriteTurns::Turn> wait_for_targets(WriteTurns* turns, const fs::path& root,
                                               std::span<const staging::PlanEntry> plan,
                                               bool keys_are_paths) {
  std::vector<std::string> paths;
  for (const staging::PlanEntry& entry : plan) {
    // An apply's entry is waited for under both its key and its target; a cycle's key is no path,
    // so only the target counts.
    if (keys_are_paths) paths.push_back(entry.key);
    paths.push_back(entry.target);
  }
  return wait_for_workspace_turns(turns, root, std::move(paths));
}

void recover_folder(const fs::path& root, WriteTurns* turns, TransactionFolder& folder,
                    StagingRecovery& recovery) {
  const std::string where = folder.full_path();
  auto text = folder.read_plan();
  if (!text) {
    spdlog::error("staging: cannot read the plan of {}: {}; the folder is kept", where,
                  text.error().message());
    ++recovery.kept;
    return;
  }
  // An absent plan is no error: there is nothing to undo. The mark only picks the wording of the
  // log line, and must be looked up before remove().
  if (!*text) {
    const bool committed = folder.has_file(staging::kCommittedFile);
    folder.remove();
    spdlog::info("staging: removed the folder of an apply that {}: {}",
                 committed ? "had committed" : "had not begun its commit", where);
    ++recovery.removed;
    return;
  }
  auto plan = staging::parse_plan(**text);
  if (!plan) {
    spdlog::error("staging: the plan of {} cannot be used ({}); the folder is kept", where,
                  plan.error().message());
    ++recovery.kept;
    return;
  }
  const bool cycle = folder.has_file(staging::kCycleFile);
  // Held until the function returns, so the turns cover the roll-back and the removal of the
  // folder.
  const std::vector<WriteTurns::Turn> held = wait_for_targets(turns, root, *plan, !cycle);
  staging::RollBack rolled = folder.roll_back(*plan);
  if (cycle) {
    ++recovery.cut_cycles;
  } else {
    recovery.restored_files += rolled.restored;
  }
  for (KeptLaterChange& kept : rolled.kept) {
    spdlog::warn(
        "staging: {} was changed after the interrupted apply wrote it and is kept; its "
        "earlier text is in {}",
        kept.path, kept.earlier);
    recovery.kept_changes.push_back(std::move(kept));
  }
  // The results are already recorded here: with 3 of 5 files restored, an apply adds 3 to
  // `restored_files` and 1 to `kept`, but nothing to `rolled_back`.
  if (!rolled.complete) {
    spdlog::error(
        "staging: an interrupted apply could not be rolled back completely ({} of {} files "
        "restored); the earlier files are kept in {}",
        rolled.restored, plan->size(), where);
    ++recovery.kept;
    return;
  }
  folder.remove();
  spdlog::warn("staging: rolled back an interrupted {}, {} of {} files restored: {}",
               cycle ? "auto-fix" : "apply", rolled.restored, plan->size(), where);
  ++recovery.rolled_back;
}

}  // namespace

StagingRecovery recover_interrupted_applies(const fs::path& root, WriteTurns* turns) {
  StagingRecovery recovery;
  std::error_code error;
  const fs::path canonical = fs::canonical(root, error);
  if (error) return recovery;
  auto staging = open_confined_folder(canonical, kStagingFolder);
  if (!staging) return recovery;  // none (the usual case), or not a folder of ours
  std::vector<TransactionFolder> cycles;
  for (const std::string& name : transaction_names(staging->get())) {
    auto folder = TransactionFolder::adopt(canonical, staging->get(), name);
    if (!folder) continue;  // live, or gone meanwhile
    if (folder->has_file(staging::kCycleFile)) {
      cycles.push_back(std::move(*folder));  // still locked: no one else takes it meanwhile
      continue;
    }
    recover_folder(root, turns, *folder, recovery);
  }
  for (TransactionFolder& folder : cycles) recover_folder(root, turns, folder, recovery);
  // An empty one, as earlier versions left behind, goes too.
  if (auto top = open_confined_folder(canonical, "")) {
    (void)::unlinkat(top->get(), std::string(kStagingFolder).c_str(), AT_REMOVEDIR);
  }
  return recovery;
}

}  // namespace vy
