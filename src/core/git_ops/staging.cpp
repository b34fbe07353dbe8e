#include "core/git_ops/staging.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <optional>
#include <set>
#include <system_error>

#include "core/fs_context/confined_files.h"
#include "core/fs_context/path_components.h"
#include "core/fs_context/path_confinement.h"
#include "core/fs_context/path_filters.h"
#include "core/git_ops/internal/transaction_folder.h"
#include "core/git_ops/staging_recovery.h"
#include "core/support/file_text.h"
#include "core/support/fnv1a.h"
#include "core/support/unicode.h"

namespace vy {

namespace fs = std::filesystem;
using staging::PlanEntry;
using staging::TransactionFolder;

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
  std::string joined(folder);
  joined += '/';
  joined += rest;
  return joined;
}

// One transaction over its folder: staging, the plan, the commit and its undo.
class Transaction {
 public:
  Transaction(const fs::path& root, TransactionFolder folder, const StagingHooks& hooks)
      : root_(root), folder_(std::move(folder)), hooks_(hooks) {}

  // Nothing in the workspace changes here, not even a folder: what the commit will make is in the
  // plan, so an apply cut short anywhere can be undone whole.
  Status stage(std::vector<StagedChange>& changes) {
    std::set<std::string> targets;
    std::set<std::string> new_folders;
    std::set<std::string> looked_at;
    for (StagedChange& change : changes) {
      if (Status status = validate_edit_path(change.path); !status) return status;
      PlanEntry entry;
      entry.key = staging_key(change.path);
      entry.remove = change.delete_file;
      auto target = target_of(change.path, entry.remove);
      if (!target) return fail(target.error());
      entry.target = std::move(*target);
      if (entry.target.empty() || entry.key.empty()) {
        return fail("cannot overwrite directory: " + entry.key);
      }
      // Two keys may reach one file through a link inside the workspace.
      if (!targets.insert(entry.target).second) {
        return fail("path named twice in the change set: " + entry.key);
      }
      if (!entry.remove) {
        const Place place = split_place(entry.target);
        // Each folder is looked at once; the first write below a missing one makes it.
        if (!new_folders.contains(place.folder) && looked_at.insert(place.folder).second) {
          for (std::string& missing : folder_.missing_folders(place.folder)) {
            if (new_folders.insert(std::move(missing)).second) ++entry.new_folders;
          }
        }
        // The new file takes the mode and owner of the one it replaces.
        struct stat replaced {};
        bool replacing = false;
        if (!new_folders.contains(place.folder)) {
          auto parent = folder_.folder(place.folder, false);
          replacing = parent &&
                      ::fstatat(*parent, place.name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(replaced.st_mode);
        }
        const Place staged = split_place(join(staging::kStagedFolder, entry.key));
        auto staged_folder = folder_.inner_folder(staged.folder, true);
        if (!staged_folder) {
          return fail(
              with_cause("failed to create dir " + folder_.full_path() + "/" + staged.folder,
                         staged_folder.error()));
        }
        // A fresh private file, flushed: the commit's rename is the one step that makes it
        // visible.
        if (Status written = create_confined_file_at(*staged_folder, staged.name, change.contents,
                                                     replacing ? &replaced : nullptr);
            !written) {
          return fail(with_cause("failed to stage write " + change.path, written.error()));
        }
        entry.new_hash = fnv1a64(change.contents);
        std::string().swap(change.contents);  // on disk now; the set is consumed
      }
      plan_.push_back(std::move(entry));
    }
    // The staged files, and every folder made for them, are on disk before the plan that tells a
    // recovery to look for them.
    folder_.sync_folders();
    step();
    if (Status written = folder_.write_plan(plan_); !written) {
      return fail(with_cause("failed to stage write plan.json", written.error()));
    }
    step();
    return ok();
  }

  Status commit(StagingOutcome& outcome) {
    for (const PlanEntry& entry : plan_) {
      if (Status status = commit_entry(entry, outcome); !status) return status;
    }
    folder_.sync_moves();
    step();
    if (Status marked = folder_.mark_committed(); !marked) {
      return fail(with_cause("failed to commit the change set", marked.error()));
    }
    step();
    return ok();
  }

  // Puts back what the commit changed; false when something could not be put back.
  bool undo() {
    const staging::RollBack rolled = folder_.roll_back(plan_);
    for (const KeptLaterChange& kept : rolled.kept) {
      spdlog::warn(
          "staging: {} was changed while the apply was undone and is kept; its earlier "
          "text is in {}",
          kept.path, kept.earlier);
    }
    return rolled.complete;
  }

  void remove_folder() {
    folder_.remove();
    step();
  }

  std::string folder_path() const { return folder_.full_path(); }

 private:
  std::string full(std::string_view relative) const {
    return (root_ / std::string(relative)).string();
  }

  // The target below the root, its bytes as they are, with the links inside the workspace
  // resolved; a removal's own name is not resolved, so a link is removed itself, never the file it
  // points to. The confinement refuses a path that leads out of the workspace either way.
  Result<std::string> target_of(const std::string& path, bool remove) {
    auto target = confine_write_path(root_, path);
    if (!target) return fail(target.error().message() + ": " + path);
    const std::vector<std::string_view> names = split_path_components(path);
    if (!remove || names.empty()) return path_below_root(root_, *target).native();
    std::string folder;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      if (!folder.empty()) folder += '/';
      folder += names[i];
    }
    auto above = confine_write_path(root_, folder);
    if (!above) return fail(above.error().message() + ": " + path);
    return (path_below_root(root_, *above) / std::string(names.back())).native();
  }

  void step() const {
    if (hooks_.step) hooks_.step();
  }

  int move(int from_dir, const std::string& from, int to_dir, const std::string& to) {
    const int moved = folder_.move(from_dir, from, to_dir, to);
    step();
    return moved;
  }

  Status commit_entry(const PlanEntry& entry, StagingOutcome& outcome) {
    const Place place = split_place(entry.target);
    if (Status made = folder_.make_folders(place.folder, entry.new_folders, [this] { step(); });
        !made) {
      return fail(with_cause("failed to create dir " + full(place.folder), made.error()));
    }
    auto parent = folder_.folder(place.folder, false);
    struct stat info {};
    const bool present =
        parent && ::fstatat(*parent, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && S_ISDIR(info.st_mode)) return fail("cannot overwrite directory: " + entry.key);
    if (present) {
      const Place aside = split_place(join(staging::kBackupFolder, entry.key));
      auto aside_fd = folder_.inner_folder(aside.folder, true);
      if (!aside_fd) {
        return fail(with_cause("failed to create dir " + folder_.full_path() + "/" + aside.folder,
                               aside_fd.error()));
      }
      if (move(*parent, place.name, *aside_fd, aside.name) != 0) {
        return fail(with_cause("failed to backup " + entry.key, os_cause(errno)));
      }
    }
    if (entry.remove) {
      if (present) outcome.deleted.push_back(entry.key);
      return ok();
    }
    if (!parent) {
      return fail(with_cause("failed to create dir " + full(place.folder), parent.error()));
    }
    const Place staged = split_place(join(staging::kStagedFolder, entry.key));
    auto staged_fd = folder_.inner_folder(staged.folder, false);
    if (!staged_fd) return fail(with_cause("failed to commit " + entry.key, staged_fd.error()));
    if (move(*staged_fd, staged.name, *parent, place.name) != 0) {
      return fail(with_cause("failed to commit " + entry.key, os_cause(errno)));
    }
    outcome.written.push_back(entry.key);
    return ok();
  }

  const fs::path& root_;
  TransactionFolder folder_;
  const StagingHooks& hooks_;
  std::vector<PlanEntry> plan_;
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
  const fs::path canonical = fs::canonical(root, error);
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

  // What a killed apply left is put back first, so this one starts from the files as they were.
  (void)recover_interrupted_applies(canonical);
  auto folder = TransactionFolder::create(canonical, hooks.rename);
  if (!folder) return fail(folder.error());
  Transaction transaction(canonical, std::move(*folder), hooks);
  if (Status staged = transaction.stage(changes); !staged) {
    transaction.remove_folder();
    return fail(staged.error());
  }
  StagingOutcome outcome;
  if (Status committed = transaction.commit(outcome); !committed) {
    if (transaction.undo()) {
      transaction.remove_folder();
      return fail(committed.error());
    }
    // The moved-aside files may be the only copies of the earlier versions: keep them, for the
    // next recovery to try again.
    const std::string kept =
        "; the undo failed, the earlier files are kept in " + transaction.folder_path();
    const Error& first = committed.error();
    if (const Error* cause = first.cause()) return fail(Error(first.message() + kept, *cause));
    return fail(first.message() + kept);
  }
  transaction.remove_folder();
  return outcome;
}

}  // namespace vy
