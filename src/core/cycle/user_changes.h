#pragma once
// A cycle must not take the user's own work with it: the stamps of every workspace file are noted
// when the snapshot is taken, and the cycle keeps what it last wrote to each file. A file that is
// no longer as the cycle left it (or, one the cycle never wrote, as the snapshot found it) was
// changed by the user: a repair does not write it and a rollback leaves it as it is.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/support/result.h"

namespace vy {

struct FileStamp {
  std::uintmax_t size = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Regular files below the root by staging key; ".git" and the staging folder are left out.
using WorkspaceManifest = std::map<std::string, FileStamp>;

WorkspaceManifest take_workspace_manifest(const std::filesystem::path& root);

// By staging key: what the cycle last left there, the bytes it wrote or absent where it removed
// the file.
using CycleWrites = std::map<std::string, std::optional<std::string>>;

// Whether the file at `key` was changed by someone else since the cycle wrote it (its bytes, or
// its absence, differ from the last write in `written`) or, for a file the cycle has not written,
// since the manifest was taken (its stamp differs, or it appeared, or it went).
Result<bool> changed_by_user(const std::filesystem::path& root, const WorkspaceManifest& before,
                             const CycleWrites& written, const std::string& key);

// By staging key: the file's present bytes, or absent for a file the user removed.
using UserChanges = std::map<std::string, std::optional<std::string>>;

// Every file changed_by_user finds, with what it holds now.
Result<UserChanges> collect_user_changes(const std::filesystem::path& root,
                                         const WorkspaceManifest& before,
                                         const CycleWrites& written);

Status restore_user_changes(const std::filesystem::path& root, const UserChanges& changes);

}  // namespace vy
