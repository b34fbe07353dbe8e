#pragma once
// Staged file writes: a change set (files to write and files to remove) applied to the workspace as
// one transaction. Every new content is first written into a private transaction folder; only when
// all of them are on disk are the workspace's files replaced, each by one rename, with every
// replaced or removed file moved aside. When a step of that fails, the changes already made are
// undone and the first error is returned. The new file of a replaced target takes its mode bits
// and owner; a link inside the workspace is written through (and stays a link), and a removal of
// one removes the link itself. The folders a new file needs are made by the commit and removed
// again, while empty, by an undo.
//
// The transaction survives being killed at any moment: its folder (see
// internal/transaction_folder.h) holds, before the first target is touched, a plan naming every
// target and where its old bytes go, and the commit ends by marking the plan committed; a folder
// left behind is rolled back, or removed once committed, by recover_interrupted_applies
// (staging_recovery.h), which every apply runs first. A finished apply leaves no folder behind.
// The new bytes are flushed before the plan is written, the plan before the first move, and the
// folders the moves went through before the commit mark.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs_context/staged_change.h"
#include "core/support/result.h"

namespace vy {

struct StagingOutcome {
  std::vector<std::string> written;  // keys, in change-set order
  std::vector<std::string> deleted;  // keys of removed files that existed

  friend bool operator==(const StagingOutcome&, const StagingOutcome&) = default;
};

// Seams for tests. `rename` takes the transaction's moves (the backups, the commits and the moves
// of an undo), so one can be made to fail; same contract as renameat2 with RENAME_NOREPLACE.
// `step` is called wherever the transaction may be cut short: before and after the plan is
// written, after every move and every folder the commit makes, before and after the commit mark
// and after the clean-up.
struct StagingHooks {
  std::function<int(int from_dir, const char* from, int to_dir, const char* to)> rename;
  std::function<void()> step;
};

// Errors: "failed to canonicalize root: <root>", "path named twice in the change set: <key>" (also
// for two paths that lead to one file), "failed to create staging dir", the path rule's and the
// confinement's refusals, "failed to create dir <folder>", "failed to stage write <path>", "cannot
// overwrite directory: <key>", "failed to backup <key>", "failed to commit <key>"; a file-system
// error is the cause. When the undo after a failed commit cannot put everything back, the
// transaction folder is kept and the error says where: "…; the undo failed, the earlier files are
// kept in <folder>".
Result<StagingOutcome> apply_staged_writes(const std::filesystem::path& root,
                                           std::vector<StagedChange> changes);
Result<StagingOutcome> apply_staged_writes(const std::filesystem::path& root,
                                           std::vector<StagedChange> changes,
                                           const StagingHooks& hooks);

// The path rule for edits: "absolute paths are not allowed: <path>" (a root, a drive letter and a
// colon, two leading separators), "parent dir segments are not allowed: <path>". Reads nothing.
Status validate_edit_path(std::string_view path);

// The path's normal names joined with "/" ("/" and "\" both separate; a root, a drive prefix and
// "." are left out; text that is not valid UTF-8 becomes U+FFFD): ./src\a.rs gives src/a.rs.
std::string staging_key(std::string_view path);

}  // namespace vy
