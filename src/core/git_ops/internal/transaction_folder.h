#pragma once
// The transaction folder of a staged apply, shared by the apply itself and by the recovery of one
// that a killed process left behind. Below `.ostrel-staging/tx-XXXXXX` in the canonical root:
//
//   staged/<key>     the new bytes of each write, until the commit moves them onto the target
//   __backup/<key>   the old bytes of each target that the commit moved aside
//   plan.json        written, and flushed, before the first target is touched
//   committed.json   the plan under the name it takes once every target holds its new bytes
//
// The plan: {"changes":[{"action":"write","key":"src/a.rs","target":"src/a.rs",
// "fnv1a64":"…","new_folders":1},{"action":"remove",…},…]}. `key` is the change's key, so it also
// names where the change's new and old bytes lie; `target` is the file below the root with links
// inside the workspace resolved (a removal's own name is not: a link is removed itself, never the
// file it points to; a name that is not UTF-8 comes as "target_hex", its bytes in hexadecimal);
// `fnv1a64` is the hash of a write's new bytes, `own_fnv1a64`, when there, those of other bytes
// that count as the transaction's own; `new_folders`, when there, counts the folders above a
// write's target, from the deepest up, that the commit makes for it. A folder holding plan.json is
// rolled back, one holding committed.json or neither is simply removed. An apply-and-verify cycle
// keeps a folder of this kind while it runs, marked by `cycle.json` (cycle_journal.h).
//
// Every move refuses to replace what lies at its destination, so no step ever destroys bytes, and
// a process working on a folder holds an exclusive flock on it, so no recovery touches a live
// transaction.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/git_ops/staging_recovery.h"
#include "core/support/result.h"
#include "core/support/unique_fd.h"

namespace vy::staging {

inline constexpr std::string_view kPlanFile = "plan.json";
inline constexpr std::string_view kCommittedFile = "committed.json";
inline constexpr std::string_view kStagedFolder = "staged";
inline constexpr std::string_view kBackupFolder = "__backup";
inline constexpr std::string_view kTransactionPrefix = "tx-";
inline constexpr std::string_view kCycleFile = "cycle.json";

// renameat2 with RENAME_NOREPLACE: -1 and errno on failure.
using MoveFunction = std::function<int(int from_dir, const char* from, int to_dir, const char* to)>;

struct PlanEntry {
  std::string key;
  std::string target;  // below the canonical root, "/" between names, its bytes as they are
  bool remove = false;
  std::uint64_t new_hash = 0;  // writes: fnv1a64 of the new bytes
  // Writes: other bytes that are this transaction's own too (a cycle's earlier writes, and the old
  // bytes themselves), so a target found holding them is not taken for a later change.
  std::vector<std::uint64_t> own_hashes;
  // Writes: how many of the folders above the target, from the deepest up, the commit makes (and a
  // roll-back removes again while they are empty). A folder is counted by the first write below it.
  std::size_t new_folders = 0;
};

std::string plan_text(std::span<const PlanEntry> plan);
// The plan, or why it cannot be used. Every key and target must be a plain relative path that
// enters neither ".git" nor the IDE's own folders: a plan is read from the workspace, which anyone
// may have written to.
Result<std::vector<PlanEntry>> parse_plan(std::string_view text);

// How far a roll-back got: the files it gave back their old bytes (or took away, where the apply
// had created them), the files it left to the user, and whether everything else is as it was
// before the commit began.
struct RollBack {
  std::size_t restored = 0;
  std::vector<KeptLaterChange> kept;
  bool complete = true;
};

class TransactionFolder {
 public:
  // A new folder with a random name below `.ostrel-staging` of the canonical root (made when
  // missing), locked and on disk. Error: "failed to create staging dir".
  static Result<TransactionFolder> create(std::filesystem::path root, MoveFunction move);
  // The folder `name` below the staging folder, locked; nothing when another process holds it or
  // it is gone.
  static std::optional<TransactionFolder> adopt(std::filesystem::path root, int staging_folder,
                                                const std::string& name);

  // The folder's full path, for messages.
  std::string full_path() const;

  // A folder below the root (the root itself for ""), opened confined and kept for the *at calls;
  // with `create`, missing folders are made first.
  Result<int> folder(const std::string& relative, bool create);
  // The same for a folder below the transaction folder.
  Result<int> inner_folder(const std::string& relative, bool create);

  // The folders of `relative` (a folder below the root), parents first, that are not there; the
  // walk stops early at anything in the way that is not a folder.
  std::vector<std::string> missing_folders(const std::string& relative);
  // Makes the last `count` folders of `relative` (parents first); one made meanwhile is taken.
  Status make_folders(const std::string& relative, std::size_t count,
                      const std::function<void()>& after_each = {});

  // Moves without replacing anything; remembers both folders for sync_moves. 0 or -1 with errno.
  int move(int from_dir, const std::string& from, int to_dir, const std::string& to);
  // Flushes every folder a move went through, so the moves are on disk.
  void sync_moves();
  // Flushes every folder opened so far.
  void sync_folders();

  // plan.json through a flushed temporary, then the folder flushed.
  Status write_plan(std::span<const PlanEntry> plan);
  // plan.json renamed to committed.json, then the folder flushed; fails only when the rename does.
  Status mark_committed();
  // The text of plan.json; nothing when there is none.
  Result<std::optional<std::string>> read_plan() const;
  // A new file of the folder's own, flushed, with the folder.
  Status write_inner_file(std::string_view name, std::string_view text);
  bool has_file(std::string_view name) const;

  // Puts every target of the plan back as it was before the commit began, from wherever the commit
  // (or an earlier roll-back) stopped; each step is one move, so running it again after a crash
  // goes on from there. Backwards through the plan: a write whose staged file is gone was
  // committed, so its target goes back to the staged place; then a backup goes back onto its
  // target, and the folders the write made are removed while they are empty. A target whose bytes
  // are no longer the ones the apply wrote was changed by someone since: it stays, and its backup
  // goes to `.ostrel/recovered/<time>/<target>` for the user. What cannot be done leaves the
  // roll-back incomplete.
  RollBack roll_back(std::span<const PlanEntry> plan);

  // Removes the folder with everything in it, the plan first, then `.ostrel-staging` when nothing
  // else is left. Only for a folder whose plan is done with: committed, or rolled back completely.
  void remove();

 private:
  TransactionFolder(std::filesystem::path root, std::string name, UniqueFd folder,
                    MoveFunction move);

  std::string relative(std::string_view inner) const;
  // Moves the backup at `backup` (in `backup_dir`) below the recovery folder, at `target`; its
  // place there, or nothing when it could not be moved.
  std::optional<std::string> keep_earlier(int backup_dir, const std::string& backup,
                                          const std::string& target);
  void remove_new_folders(const PlanEntry& entry);

  std::filesystem::path root_;
  std::string name_;
  UniqueFd fd_;  // holds the lock
  MoveFunction move_;
  std::map<std::string, UniqueFd> folders_;
  std::set<int> moved_in_;
  std::string recovered_;  // below the root, made when the first earlier file is kept
};

}  // namespace vy::staging
