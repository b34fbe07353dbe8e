/*
 * Tells the user's edits from the cycle's own with two kinds of evidence. For keys in the cycle's
 * writes, the bytes on disk are compared with the last write; for other keys, size and
 * modification time are compared with an earlier manifest. That manifest therefore has to be taken
 * before the cycle writes anything. The differences are gathered into a map of present bytes,
 * which can later be turned back into staged writes.
 */
#include "core/cycle/user_changes.h"

#include <system_error>

#include "core/fs_context/path_filters.h"
#include "core/fs_context/staged_change.h"
#include "core/git_ops/staging.h"
#include "core/support/file_text.h"
#include "core/support/writer_scratch.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

// The stamp of a regular file that is not a link, as the manifest notes it.
std::optional<FileStamp> stamp_of(const fs::directory_entry& entry) {
  std::error_code error;
  // The link test is separate because is_regular_file follows links and would accept a link to a
  // regular file.
  if (!entry.is_regular_file(error) || entry.is_symlink(error)) return std::nullopt;
  const auto size = entry.file_size(error);
  const auto modified = entry.last_write_time(error);
  if (error) return std::nullopt;
  return FileStamp{
      size,
      std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()};
}

// The file's bytes now, or absent when there is none.
Result<std::optional<std::string>> present_bytes(const fs::path& root, const std::string& key) {
  std::error_code error;
  if (!fs::exists(root / key, error)) return std::optional<std::string>();
  auto bytes = read_regular_file(root / key);
  if (!bytes) return fail("failed to keep " + key + ": " + bytes.error().message());
  return std::optional<std::string>(std::move(*bytes));
}

}  // namespace

WorkspaceManifest take_workspace_manifest(const fs::path& root) {
  WorkspaceManifest manifest;
  std::error_code error;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // Only the top level is tested, so a ".git" deeper down is walked like other folders. Without
    // disable_recursion_pending, continue would skip just the entry and the next increment would
    // still descend into it.
    if (it.depth() == 0 && (name == ".git" || is_ide_folder_name(name))) {
      it.disable_recursion_pending();
      continue;
    }
    if (is_writer_scratch_name(name)) continue;
    if (const auto stamp = stamp_of(*it)) {
      // The same key form is used by the cycle's writes, so the two maps can be looked up against
      // each other.
      manifest.emplace(staging_key(path.lexically_relative(root).generic_string()), *stamp);
    }
  }
  return manifest;
}

Result<bool> changed_by_user(const fs::path& root, const WorkspaceManifest& before,
                             const CycleWrites& written, const std::string& key) {
  // A stamp would be no use here, since the cycle's own write changes it. Two absent values
  // compare equal, so a file the cycle removed and that is still gone counts as unchanged.
  if (const auto last = written.find(key); last != written.end()) {
    auto present = present_bytes(root, key);
    if (!present) return fail(present.error());
    return *present != last->second;
  }
  const auto earlier = before.find(key);
  std::error_code error;
  const fs::directory_entry entry(root / key, error);
  const std::optional<FileStamp> now = stamp_of(entry);
  if (earlier == before.end()) return now.has_value();
  // An absent stamp differs from a present one, so a file that went away counts as changed, just
  // as one that grew from 10 to 12 bytes does.
  return now != earlier->second;
}

Result<UserChanges> collect_user_changes(const fs::path& root, const WorkspaceManifest& before,
                                         const CycleWrites& written) {
  UserChanges changes;
  // Written keys are settled here by content; both loops below skip them, so a cycle write is not
  // mistaken for a user edit because of its new stamp.
  for (const auto& [key, last] : written) {
    auto present = present_bytes(root, key);
    if (!present) return fail(present.error());
    if (*present != last) changes.emplace(key, std::move(*present));
  }
  const WorkspaceManifest now = take_workspace_manifest(root);
  for (const auto& [key, stamp] : now) {
    if (written.contains(key)) continue;
    auto earlier = before.find(key);
    if (earlier != before.end() && earlier->second == stamp) continue;
    auto bytes = present_bytes(root, key);
    if (!bytes) return fail(bytes.error());
    changes.emplace(key, std::move(*bytes));
  }
  // Files that are gone have no entry in the new manifest, so they show up only by going through
  // the old one.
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
    // The last field marks a removal. It keeps a file the user deleted (no bytes, true) apart from
    // one the user emptied (empty text, false).
    writes.push_back({key, bytes.value_or(std::string()), !bytes.has_value()});
  }
  if (writes.empty()) return ok();
  auto applied = apply_staged_writes(root, std::move(writes));
  if (!applied) return std::unexpected(std::move(applied.error()));
  return ok();
}

}  // namespace vy
