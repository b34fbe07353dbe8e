#include "core/cycle/user_changes.h"

#include <system_error>

#include "core/fs_context/path_filters.h"
#include "core/fs_context/staged_change.h"
#include "core/git_ops/staging.h"
#include "core/support/file_text.h"

namespace vy {

namespace fs = std::filesystem;

WorkspaceManifest take_workspace_manifest(const fs::path& root) {
  WorkspaceManifest manifest;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (it.depth() == 0 && (name == ".git" || is_ide_folder_name(name))) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code stat_error;
    if (!it->is_regular_file(stat_error) || it->is_symlink(stat_error)) continue;
    const auto size = it->file_size(stat_error);
    const auto modified = it->last_write_time(stat_error);
    if (stat_error) continue;
    manifest.emplace(staging_key(path.lexically_relative(root).generic_string()),
                     FileStamp{size, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         modified.time_since_epoch())
                                         .count()});
  }
  return manifest;
}

Result<UserChanges> collect_user_changes(const fs::path& root, const WorkspaceManifest& before,
                                         const std::set<std::string>& written) {
  const WorkspaceManifest now = take_workspace_manifest(root);
  UserChanges changes;
  for (const auto& [key, stamp] : now) {
    if (written.contains(key)) continue;
    auto earlier = before.find(key);
    if (earlier != before.end() && earlier->second == stamp) continue;
    auto bytes = read_regular_file(root / key);
    if (!bytes) return fail("failed to keep " + key + ": " + bytes.error().message());
    changes.emplace(key, std::move(*bytes));
  }
  for (const auto& [key, stamp] : before) {
    if (!written.contains(key) && !now.contains(key)) changes.emplace(key, std::nullopt);
  }
  return changes;
}

Status restore_user_changes(const fs::path& root, const UserChanges& changes) {
  std::vector<StagedChange> writes;
  for (const auto& [key, bytes] : changes) {
    std::error_code error;
    if (!bytes && !fs::exists(root / key, error)) continue;
    writes.push_back({key, bytes.value_or(std::string()), !bytes.has_value()});
  }
  if (writes.empty()) return ok();
  auto applied = apply_staged_writes(root, std::move(writes));
  if (!applied) return std::unexpected(std::move(applied.error()));
  return ok();
}

}  // namespace vy
