#pragma once
// Staged file writes: a change set (files to write and files to remove) applied to the workspace as
// one transaction. Every new content is first written into a private transaction folder; only when
// all of them are on disk are the workspace's files replaced, each by one rename, with every
// replaced or removed file moved aside. When a step of that fails, the changes already made are
// undone and the first error is returned.
//
// The transaction folder is `.ostrel-staging/tx-XXXXXX` in the canonical root. It holds the staged
// contents below `staged/` and the moved-aside files below `__backup/`, each at the change's key,
// and, from the end of staging until the transaction is over, the plan `plan.json`:
//
//   {"changes":[{"key":"src/a.rs","target":"src/a.rs","action":"write","existed":true},…]}
//
// (`target`: the file below the canonical root, links inside the workspace resolved, a name that
// is not UTF-8 with U+FFFD for its odd bytes; `action`: "write" or "remove"; `existed`: whether
// the target was there when the set was staged). A folder left by a killed process thus tells how
// to undo it: a file in `__backup/` goes back to its target; a target that did not exist and is
// there now is removed. A folder without a plan has nothing to undo: its transaction had not
// changed the workspace yet, or had finished (the plan goes first when the folder is cleared).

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

// The seam over the transaction's moves (the backups, the commits and the moves back of an undo),
// so tests can make one fail. Same contract as renameat.
struct StagingHooks {
  std::function<int(int from_dir, const char* from, int to_dir, const char* to)> rename;
};

inline constexpr std::string_view kStagingFolder = ".ostrel-staging";
inline constexpr std::string_view kStagingPlanFile = "plan.json";

// Errors: "failed to canonicalize root: <root>", "path named twice in the change set: <key>",
// "failed to create staging dir", the path rule's and the confinement's refusals, "failed to create
// dir <folder>", "failed to stage write <path>", "cannot overwrite directory: <key>", "failed to
// backup <key>", "failed to commit <key>"; a file-system error is the cause. When the undo after a
// failed commit cannot put everything back, the transaction folder is kept and the error says
// where: "…; the undo failed, the earlier files are kept in <folder>".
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
