#include "core/git_ops/staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/fs_context/confined_files.h"
#include "core/fs_context/path_filters.h"
#include "core/mcp/path_components.h"
#include "core/mcp/tool_guard.h"
#include "core/support/file_text.h"
#include "core/support/json.h"
#include "core/support/unicode.h"

namespace vy {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

Error os_cause(int error) {
  return Error(io_error_text(error));
}

Error with_cause(std::string message, const Error& cause) {
  return Error(std::move(message), cause);
}

bool is_drive_prefix(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

std::string random_tx_name() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string name = "tx-";
  for (int i = 0; i < 6; ++i) name += kAlphabet[pick(random)];
  return name;
}

// A relative path split into its folder and its last name.
struct Place {
  std::string folder;  // "" for the top
  std::string name;
};

Place split_place(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  if (slash == std::string::npos) return {"", relative};
  return {relative.substr(0, slash), relative.substr(slash + 1)};
}

std::string join(std::string_view folder, std::string_view rest) {
  if (folder.empty()) return std::string(rest);
  if (rest.empty()) return std::string(folder);
  std::string joined(folder);
  joined += '/';
  joined += rest;
  return joined;
}

// Removes `name` below `dir` with everything in it; links are removed, never followed.
bool remove_tree(int dir, const std::string& name) {
  if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR) return false;
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
  }
  bool removed = true;
  for (const std::string& inner : names) removed = remove_tree(::dirfd(listing), inner) && removed;
  ::closedir(listing);
  return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 && removed;
}

struct PlanEntry {
  std::string target;  // below the canonical root, "/" separated
  std::string key;
  bool remove = false;
  bool staged = false;
  bool existed = false;
};

struct BackupRecord {
  std::string target;
  std::optional<std::string> backup;  // below the transaction folder
};

// One transaction: the canonical root, its folder, and the folders it has opened (confined, so no
// link below the root is followed), kept for the renames.
class Transaction {
 public:
  Transaction(fs::path root, const StagingHooks& hooks) : root_(std::move(root)), hooks_(hooks) {}

  Status open_folder() {
    (void)make_confined_folders(root_, kStagingFolder);
    auto staging = open_confined_folder(root_, kStagingFolder);
    if (!staging) return fail(with_cause("failed to create staging dir", staging.error()));
    for (int attempt = 0;; ++attempt) {
      std::string name = random_tx_name();
      if (::mkdirat(staging->get(), name.c_str(), 0700) == 0) {
        folder_ = join(kStagingFolder, name);
        return ok();
      }
      if (errno != EEXIST || attempt > 64) {
        return fail(with_cause("failed to create staging dir", os_cause(errno)));
      }
    }
  }

  Status stage(std::vector<StagedChange>& changes) {
    for (StagedChange& change : changes) {
      if (Status status = validate_edit_path(change.path); !status) return status;
      auto target = confine_write_path(root_, change.path);
      if (!target) return fail(target.error().message() + ": " + change.path);
      PlanEntry entry;
      entry.target = path_below_root(root_, *target).native();  // the bytes as they are
      entry.key = staging_key(change.path);
      entry.remove = change.delete_file;
      if (entry.target.empty() || entry.key.empty()) {
        return fail("cannot overwrite directory: " + entry.key);
      }
      const Place place = split_place(entry.target);
      if (!entry.remove) {
        auto parent = folder_fd(place.folder, true);
        if (!parent)
          return fail(with_cause("failed to create dir " + full(place.folder), parent.error()));
        const Place staged = split_place(staged_path(entry.key));
        auto staged_folder = folder_fd(staged.folder, true);
        if (!staged_folder) {
          return fail(
              with_cause("failed to create dir " + full(staged.folder), staged_folder.error()));
        }
        // A fresh file in the private folder: no temporary needed, and the commit's rename is the
        // one step that makes it visible.
        if (Status written = create_confined_file_at(*staged_folder, staged.name, change.contents);
            !written) {
          return fail(with_cause("failed to stage write " + change.path, written.error()));
        }
        entry.staged = true;
        std::string().swap(change.contents);  // on disk now; the set is consumed
      }
      entry.existed = exists(place);
      plan_.push_back(std::move(entry));
    }
    Json entries = Json::array();
    for (const PlanEntry& entry : plan_) {
      Json item = Json::object();
      item["key"] = entry.key;
      item["target"] = entry.target;
      item["action"] = entry.remove ? "remove" : "write";
      item["existed"] = entry.existed;
      entries.push_back(std::move(item));
    }
    Json plan = Json::object();
    plan["changes"] = std::move(entries);
    if (Status written =
            write_confined_file(root_, join(folder_, kStagingPlanFile), json::dump_compact(plan));
        !written) {
      return fail(
          with_cause("failed to stage write " + std::string(kStagingPlanFile), written.error()));
    }
    return ok();
  }

  Status commit(StagingOutcome& outcome) {
    for (const PlanEntry& entry : plan_) {
      if (Status status = commit_entry(entry, outcome); !status) return status;
    }
    return ok();
  }

  // Puts back what the commit changed; false when something could not be put back.
  bool undo() {
    bool complete = true;
    for (const std::string& target : created_) {
      const Place place = split_place(target);
      auto parent = folder_fd(place.folder, false);
      if (parent && ::unlinkat(*parent, place.name.c_str(), 0) != 0 && errno != ENOENT) {
        complete = false;
      }
    }
    for (auto record = backups_.rbegin(); record != backups_.rend(); ++record) {
      const Place place = split_place(record->target);
      auto parent = folder_fd(place.folder, false);
      if (!parent) {
        complete = complete && !record->backup;
        continue;
      }
      if (!record->backup) {
        if (::unlinkat(*parent, place.name.c_str(), 0) != 0 && errno != ENOENT) {
          complete = false;
        }
        continue;
      }
      // The move back replaces whatever the commit put there in one step, so a failed move leaves
      // the new file rather than none.
      const Place backup = split_place(join(folder_, *record->backup));
      auto backup_parent = folder_fd(backup.folder, false);
      if (!backup_parent || move(*backup_parent, backup.name, *parent, place.name) != 0) {
        complete = false;
      }
    }
    return complete;
  }

  // The plan goes first: without it a leftover folder has nothing left to undo.
  void remove_folder(bool finished) {
    auto folder = folder_fd(folder_, false);
    if (folder && finished) (void)::unlinkat(*folder, kStagingPlanFile.data(), 0);
    const Place place = split_place(folder_);
    if (auto staging = folder_fd(place.folder, false)) (void)remove_tree(*staging, place.name);
  }

  std::string full(std::string_view relative) const {
    return (root_ / std::string(relative)).string();
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string staged_path(const std::string& key) const { return join(folder_, "staged/" + key); }

  Result<int> folder_fd(const std::string& relative, bool create) {
    const auto found = folders_.find(relative);
    if (found != folders_.end()) return found->second.get();
    auto fd = open_confined_folder(root_, relative, create);
    if (!fd) return fail(fd.error());
    const int raw = fd->get();
    folders_.emplace(relative, std::move(*fd));
    return raw;
  }

  bool exists(const Place& place) {
    auto parent = folder_fd(place.folder, false);
    struct stat info {};
    return parent && ::fstatat(*parent, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }

  int move(int from_dir, const std::string& from, int to_dir, const std::string& to) const {
    if (hooks_.rename) return hooks_.rename(from_dir, from.c_str(), to_dir, to.c_str());
    return ::renameat(from_dir, from.c_str(), to_dir, to.c_str());
  }

  Status commit_entry(const PlanEntry& entry, StagingOutcome& outcome) {
    const Place place = split_place(entry.target);
    auto parent = folder_fd(place.folder, false);
    struct stat info {};
    const bool present =
        parent && ::fstatat(*parent, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && S_ISDIR(info.st_mode)) return fail("cannot overwrite directory: " + entry.key);
    if (!present) {
      backups_.push_back({entry.target, std::nullopt});
      if (entry.remove) return ok();
      created_.push_back(entry.target);
    } else {
      const std::string backup = "__backup/" + entry.key;
      const Place aside = split_place(join(folder_, backup));
      auto aside_fd = folder_fd(aside.folder, true);
      if (!aside_fd) {
        return fail(with_cause("failed to create dir " + full(aside.folder), aside_fd.error()));
      }
      if (move(*parent, place.name, *aside_fd, aside.name) != 0) {
        return fail(with_cause("failed to backup " + entry.key, os_cause(errno)));
      }
      backups_.push_back({entry.target, backup});
      if (entry.remove) {
        outcome.deleted.push_back(entry.key);
        return ok();
      }
    }
    if (!entry.staged) return fail("missing staged file for write operation");
    if (!parent) return fail(with_cause("failed to commit " + entry.key, parent.error()));
    const Place staged = split_place(staged_path(entry.key));
    auto staged_fd = folder_fd(staged.folder, false);
    if (!staged_fd) return fail(with_cause("failed to commit " + entry.key, staged_fd.error()));
    if (move(*staged_fd, staged.name, *parent, place.name) != 0) {
      return fail(with_cause("failed to commit " + entry.key, os_cause(errno)));
    }
    outcome.written.push_back(entry.key);
    return ok();
  }

  fs::path root_;
  const StagingHooks& hooks_;
  std::string folder_;  // the transaction folder below the root
  std::map<std::string, UniqueFd> folders_;
  std::vector<PlanEntry> plan_;
  std::vector<BackupRecord> backups_;
  std::vector<std::string> created_;
};

}  // namespace

Status validate_edit_path(std::string_view path) {
  const bool rooted = !path.empty() && (path.front() == '/' || path.front() == '\\');
  if (rooted || is_drive_prefix(path)) {
    return fail("absolute paths are not allowed: " + std::string(path));
  }
  for (std::string_view component : split_path_components(path)) {
    if (component == "..") return fail("parent dir segments are not allowed: " + std::string(path));
  }
  return ok();
}

std::string staging_key(std::string_view path) {
  if (is_drive_prefix(path)) path.remove_prefix(2);
  std::string key;
  for (std::string_view name : split_path_components(path)) {
    if (!key.empty()) key += '/';
    key += is_valid_utf8(name) ? std::string(name) : decode_utf8_lossy(name);
  }
  return key;
}

Result<StagingOutcome> apply_staged_writes(const fs::path& root,
                                           std::vector<StagedChange> changes) {
  return apply_staged_writes(root, std::move(changes), StagingHooks{});
}

Result<StagingOutcome> apply_staged_writes(const fs::path& root, std::vector<StagedChange> changes,
                                           const StagingHooks& hooks) {
  std::error_code error;
  fs::path canonical = fs::canonical(root, error);
  if (error) {
    return fail(
        with_cause("failed to canonicalize root: " + root.string(), os_cause(error.value())));
  }
  std::set<std::string> keys;
  for (const StagedChange& change : changes) {
    if (!keys.insert(staging_key(change.path)).second) {
      return fail("path named twice in the change set: " + staging_key(change.path));
    }
  }

  Transaction transaction(std::move(canonical), hooks);
  if (Status opened = transaction.open_folder(); !opened) return fail(opened.error());
  if (Status staged = transaction.stage(changes); !staged) {
    transaction.remove_folder(false);
    return fail(staged.error());
  }
  StagingOutcome outcome;
  if (Status committed = transaction.commit(outcome); !committed) {
    if (transaction.undo()) {
      transaction.remove_folder(false);
      return fail(committed.error());
    }
    // The moved-aside files may be the only copies of the earlier versions: keep them.
    const std::string kept = "; the undo failed, the earlier files are kept in " +
                             transaction.full(transaction.folder());
    const Error& first = committed.error();
    if (const Error* cause = first.cause()) return fail(Error(first.message() + kept, *cause));
    return fail(first.message() + kept);
  }
  transaction.remove_folder(true);
  return outcome;
}

}  // namespace vy
