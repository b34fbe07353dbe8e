#pragma once
// A rollback must not take the user's own work with it: the stamps of every workspace file are
// noted when the snapshot is taken, and before a rollback the files that changed since then
// without the cycle writing them are read, to be written back (or removed again) afterwards.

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

// By staging key: the file's present bytes, or absent for a file the user removed.
using UserChanges = std::map<std::string, std::optional<std::string>>;

// Files whose stamp differs from `before` (or that are new, or gone) and whose key is not in
// `written` (keys of the cycle's own writes).
Result<UserChanges> collect_user_changes(const std::filesystem::path& root,
                                         const WorkspaceManifest& before,
                                         const std::set<std::string>& written);

Status restore_user_changes(const std::filesystem::path& root, const UserChanges& changes);

}  // namespace vy
