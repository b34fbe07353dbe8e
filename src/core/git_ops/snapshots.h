#pragma once
// Workspace snapshots: the rollback point that the apply and verify cycle takes before it writes a
// change set. Every snapshot records, in the write turn of each file the cycle is about to change,
// that file's earlier bytes (or that it was not there), and its rollback writes back exactly those
// files through the staging transaction: nothing the cycle did not write is touched, so a save of
// any other file meanwhile stays. A workspace that is the work tree of a git repository with a
// commit also gets a git snapshot: HEAD and the whole work tree (untracked files too, ignored ones
// and the writers' scratch files left out) written as git objects through an in-memory copy of the
// index. Taking it never changes the work tree, the index file or the stash list.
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
#include <vector>

#include "core/fs_context/staged_change.h"
#include "core/support/result.h"

namespace vy {

using GitObjectId = std::array<std::uint8_t, 20>;

struct GitSnapshotRecord {
  std::string workdir;  // the work tree as libgit2 reports it
  GitObjectId head{};
  GitObjectId tree{};  // the work tree when the snapshot was taken

  friend bool operator==(const GitSnapshotRecord&, const GitSnapshotRecord&) = default;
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
  std::optional<GitSnapshotRecord> git;  // none outside a git work tree with a commit
  FilesSnapshot files;
};

Result<WorkspaceSnapshot> take_workspace_snapshot(const std::filesystem::path& root);
// The recorded bytes are let go; the git objects stay for git's own clean-up. Never fails.
Status discard_workspace_snapshot(WorkspaceSnapshot& snapshot);
// The recorded bytes written back, files that did not exist removed, and the folders that did not
// exist either while they are empty; a failed write-back is reported after the removals are made.
// Nothing else of the tree, the index or the branch is touched.
Status rollback_workspace_snapshot(WorkspaceSnapshot& snapshot);

// The files at these staging keys are left out of the rollback.
void leave_out_of_rollback(WorkspaceSnapshot& snapshot, const std::set<std::string>& keys);

// Records the present bytes (or their absence) of each change's path that is not yet recorded. A
// file that cannot be read fails the recording, naming the path. Call it in the files' write turns.
Status record_files_before_change(WorkspaceSnapshot& snapshot,
                                  std::span<const StagedChange> changes);

// The git form. None: not a repository's work tree root, a bare repository, or no commit yet.
Result<std::optional<GitSnapshotRecord>> create_git_snapshot(const std::filesystem::path& root);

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
