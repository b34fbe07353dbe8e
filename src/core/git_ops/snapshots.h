#pragma once
// Workspace snapshots: the rollback point that the apply and verify cycle takes before it writes a
// change set. A workspace that is the work tree of a git repository with a commit gets a git
// snapshot (HEAD and, when the tree has changes, a stash entry "vy-ide snapshot" holding a copy of
// them while the tree keeps them too); any other workspace gets a Files snapshot, the earlier bytes
// of each file the cycle changes, written back through the staging transaction.
//
// All git work is done in process through libgit2; no git program is started.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/fs_context/staged_change.h"
#include "core/support/result.h"

namespace vy {

using GitObjectId = std::array<std::uint8_t, 20>;

struct GitSnapshotRecord {
  std::string workdir;  // the work tree as libgit2 reports it
  GitObjectId head{};
  std::optional<GitObjectId> stash;  // absent when the tree had no changes

  friend bool operator==(const GitSnapshotRecord&, const GitSnapshotRecord&) = default;
};

struct GitSnapshot {
  // Taken out by the first discard or rollback; a spent snapshot does nothing more.
  std::optional<GitSnapshotRecord> record;
};

struct FilesSnapshot {
  std::filesystem::path root;
  // By a change's path as written: the file's bytes before the cycle first changed it, or absent
  // when no file was there.
  std::map<std::string, std::optional<std::string>> backups;
  // Below the root, parents first: the folders that were missing above a file recorded as absent.
  // A rollback removes them again while they are empty.
  std::vector<std::string> new_folders;
};

struct WorkspaceSnapshot {
  std::variant<GitSnapshot, FilesSnapshot> form;
};

inline constexpr std::string_view kSnapshotStashMessage = "vy-ide snapshot";

Result<WorkspaceSnapshot> take_workspace_snapshot(const std::filesystem::path& root);
// Git form: drops the stash entry (one that is gone already is skipped). Files form: nothing.
Status discard_workspace_snapshot(WorkspaceSnapshot& snapshot);
// Git form: the work tree, the index and the branch back at the snapshot, untracked files the cycle
// made removed, ignored ones kept. Files form: the recorded bytes written back, files that did not
// exist removed, and the folders that did not exist either while they are empty; a failed
// write-back is reported after the removals are made.
Status rollback_workspace_snapshot(WorkspaceSnapshot& snapshot);

// Files form: the files at these staging keys are left out of its rollback, which then touches
// nothing else the user has; true. Git form: false, its rollback resets every file of the tree.
bool leave_out_of_rollback(WorkspaceSnapshot& snapshot, const std::set<std::string>& keys);

// Files form: records the present bytes (or their absence) of each change's path that is not yet
// recorded. A file that cannot be read fails the recording, naming the path. Git form: nothing.
Status record_files_before_change(WorkspaceSnapshot& snapshot,
                                  std::span<const StagedChange> changes);

// The steps of the git form. None from create_git_snapshot: not a repository's work tree root, a
// bare repository, or no commit yet.
Result<std::optional<GitSnapshotRecord>> create_git_snapshot(const std::filesystem::path& root);
Status drop_git_snapshot(const GitSnapshotRecord& record);
Status restore_git_snapshot(const GitSnapshotRecord& record);

// HEAD of the repository that contains the root (a subfolder of a work tree too) as 40 lower-case
// hexadecimal digits; none on any failure.
std::optional<std::string> git_head_sha(const std::filesystem::path& root);

// The text of a failed check for the repair prompt and the outcome, stderr first without a leading
// "Docker not available" (or image) warning line. When both streams hold a character other than
// white space: "stderr:\n", stderr, a line break unless it ends with one, "stdout:\n", stdout, cut
// to `max_chars` characters by keeping the newest part of each stream (each gets half the room
// unless the other needs less), so a tool's notice on stderr never hides a failing test on stdout.
// Otherwise the stream with text, whole; stdout when neither has.
std::string failure_output_text(std::string_view stdout, std::string_view stderr,
                                std::size_t max_chars = 120'000);

}  // namespace vy
