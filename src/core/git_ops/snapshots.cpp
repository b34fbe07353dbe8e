#include "core/git_ops/snapshots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "core/fs_context/confined_files.h"
#include "core/fs_context/path_confinement.h"
#include "core/fs_context/path_filters.h"
#include "core/git_ops/git_repository.h"
#include "core/git_ops/staging.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFallbackName = "vy-ide";
constexpr const char* kFallbackEmail = "vy-ide@localhost";

git_oid to_git(const GitObjectId& id) {
  git_oid oid;
  std::memcpy(oid.id, id.data(), id.size());
  return oid;
}

GitObjectId from_git(const git_oid& oid) {
  GitObjectId id;
  std::memcpy(id.data(), oid.id, id.size());
  return id;
}

// The stasher: the configured identity, else a fixed one for this machine.
Result<git::Signature> stash_signature(git_repository* repo) {
  git_signature* raw = nullptr;
  if (git::functions().signature_default(&raw, repo) == 0) return git::Signature(raw);
  git::clear_error();
  if (const int code = git::functions().signature_now(&raw, kFallbackName, kFallbackEmail);
      code != 0) {
    return fail(git::last_git_error(code));
  }
  return git::Signature(raw);
}

Status git_call(int code) {
  if (code != 0) return fail(git::last_git_error(code));
  return ok();
}

// Index and work tree back as they were, from the stash entry at `index`.
Status apply_stash(git_repository* repo, std::size_t index) {
  git_stash_apply_options options;
  if (Status status = git_call(
          git::functions().stash_apply_options_init(&options, GIT_STASH_APPLY_OPTIONS_VERSION));
      !status) {
    return status;
  }
  options.flags = GIT_STASH_APPLY_REINSTATE_INDEX;
  return git_call(git::functions().stash_apply(repo, index, &options));
}

Result<std::optional<std::size_t>> find_stash_index(git_repository* repo, const git_oid& stash) {
  struct Search {
    const git_oid* wanted;
    std::optional<std::size_t> found;
  } search{&stash, std::nullopt};
  const int code = git::functions().stash_foreach(
      repo,
      [](std::size_t index, const char*, const git_oid* id, void* payload) {
        auto* state = static_cast<Search*>(payload);
        if (git::functions().oid_equal(id, state->wanted) == 0) return 0;
        state->found = index;
        return 1;
      },
      &search);
  // A callback that stops the walk makes it return its value.
  if (code != 0 && !search.found) return fail(git::last_git_error(code));
  return search.found;
}

Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (error) return fail(io_error_text(error.value()));
  return resolved;
}

// Removes the file at a recorded path, if one is there.
void remove_recorded_file(const fs::path& root, const std::string& path) {
  auto target = confine_write_path(root, path);
  auto base = canonical_path(root);
  if (!target || !base) return;
  const std::string relative = path_below_root(*base, *target).native();
  const std::size_t slash = relative.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  if (name.empty()) return;
  auto parent = open_confined_folder(*base, folder);
  if (parent) (void)::unlinkat(parent->get(), name.c_str(), 0);
}

// The folders above `relative` (a file below the canonical root) that are not there, parents
// first, added to the snapshot's list unless it holds them already.
void note_new_folders(FilesSnapshot& files, const fs::path& base, const fs::path& relative) {
  fs::path folder;
  bool missing = false;
  for (const fs::path& name : relative.parent_path()) {
    folder /= name;
    std::error_code error;
    missing = missing || !fs::exists(fs::symlink_status(base / folder, error));
    const std::string text = folder.native();
    if (missing && std::find(files.new_folders.begin(), files.new_folders.end(), text) ==
                       files.new_folders.end()) {
      files.new_folders.push_back(text);
    }
  }
}

// Deepest first; each only while empty, so whatever someone put there keeps it.
void remove_new_folders(const FilesSnapshot& files) {
  auto base = canonical_path(files.root);
  if (!base) return;
  for (auto folder = files.new_folders.rbegin(); folder != files.new_folders.rend(); ++folder) {
    const fs::path place(*folder);
    auto parent = open_confined_folder(*base, place.parent_path().native());
    if (parent) (void)::unlinkat(parent->get(), place.filename().c_str(), AT_REMOVEDIR);
  }
}

Status rollback_files(FilesSnapshot& files) {
  std::vector<StagedChange> writes;
  std::vector<std::string> removals;
  for (const auto& [path, contents] : files.backups) {
    if (contents) {
      writes.push_back(StagedChange{path, *contents, false});
    } else {
      removals.push_back(path);
    }
  }
  Status written = ok();
  if (!writes.empty()) {
    auto applied = apply_staged_writes(files.root, std::move(writes));
    if (!applied) written = fail(applied.error());
  }
  for (const std::string& path : removals) remove_recorded_file(files.root, path);
  remove_new_folders(files);
  return written;
}

}  // namespace

Result<std::optional<GitSnapshotRecord>> create_git_snapshot(const fs::path& root) {
  using None = std::optional<GitSnapshotRecord>;
  auto repo = git::discover_repository(root);
  if (!repo) {
    git::clear_error();
    return None();
  }
  const char* workdir = git::functions().repository_workdir(repo->get());
  if (workdir == nullptr) return None();
  auto canonical_root = canonical_path(root);
  if (!canonical_root) return fail(canonical_root.error());
  auto canonical_workdir = canonical_path(workdir);
  if (!canonical_workdir) return fail(canonical_workdir.error());
  if (*canonical_root != *canonical_workdir) return None();

  git_reference* head_raw = nullptr;
  if (git::functions().repository_head(&head_raw, repo->get()) != 0) {
    git::clear_error();
    return None();
  }
  const git::Reference head(head_raw);
  const git_oid* head_id = git::functions().reference_target(head.get());
  if (head_id == nullptr) return fail("invalid head");

  GitSnapshotRecord record;
  record.workdir = workdir;
  record.head = from_git(*head_id);

  // Ignored files do not count: a tree whose only entries are ignored is clean.
  git_status_options status_options;
  if (Status status = git_call(
          git::functions().status_options_init(&status_options, GIT_STATUS_OPTIONS_VERSION));
      !status) {
    return fail(status.error());
  }
  status_options.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
  status_options.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
  git_status_list* list_raw = nullptr;
  if (Status status =
          git_call(git::functions().status_list_new(&list_raw, repo->get(), &status_options));
      !status) {
    return fail(status.error());
  }
  const git::StatusList list(list_raw);
  if (git::functions().status_list_entrycount(list.get()) == 0)
    return std::optional(std::move(record));

  auto signature = stash_signature(repo->get());
  if (!signature) return fail(signature.error());
  git_oid stash;
  if (Status status = git_call(git::functions().stash_save(&stash, repo->get(), signature->get(),
                                                           kSnapshotStashMessage.data(),
                                                           GIT_STASH_INCLUDE_UNTRACKED));
      !status) {
    return fail(status.error());
  }
  // The stash save has reset the tree; the changes go back at once, the index with them.
  if (Status applied = apply_stash(repo->get(), 0); !applied) {
    return fail(applied.error().message() +
                "; the uncommitted changes are kept in the stash entry \"" +
                std::string(kSnapshotStashMessage) + "\"");
  }
  record.stash = from_git(stash);
  return std::optional(std::move(record));
}

Status drop_git_snapshot(const GitSnapshotRecord& record) {
  if (!record.stash) return ok();
  auto repo = git::open_repository_at(record.workdir);
  if (!repo) return fail(repo.error());
  auto index = find_stash_index(repo->get(), to_git(*record.stash));
  if (!index) return fail(index.error());
  if (!*index) return ok();
  return git_call(git::functions().stash_drop(repo->get(), **index));
}

Status restore_git_snapshot(const GitSnapshotRecord& record) {
  auto repo = git::open_repository_at(record.workdir);
  if (!repo) return fail(repo.error());
  const git_oid head = to_git(record.head);
  git_object* target_raw = nullptr;
  if (Status status =
          git_call(git::functions().object_lookup(&target_raw, repo->get(), &head, GIT_OBJECT_ANY));
      !status) {
    return status;
  }
  const git::Object target(target_raw);
  git_checkout_options checkout;
  if (Status status =
          git_call(git::functions().checkout_options_init(&checkout, GIT_CHECKOUT_OPTIONS_VERSION));
      !status) {
    return status;
  }
  checkout.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_REMOVE_UNTRACKED;
  if (Status status =
          git_call(git::functions().reset(repo->get(), target.get(), GIT_RESET_HARD, &checkout));
      !status) {
    return status;
  }
  // A hard reset checks out with FORCE alone, so untracked files made since the snapshot stay; this
  // checkout removes them (ignored files are kept).
  if (Status status = git_call(git::functions().checkout_head(repo->get(), &checkout)); !status)
    return status;
  if (!record.stash) return ok();
  auto index = find_stash_index(repo->get(), to_git(*record.stash));
  if (!index) return fail(index.error());
  if (!*index) return ok();
  if (Status applied = apply_stash(repo->get(), **index); !applied) return applied;
  return git_call(git::functions().stash_drop(repo->get(), **index));
}

Result<WorkspaceSnapshot> take_workspace_snapshot(const fs::path& root) {
  auto record = create_git_snapshot(root);
  if (!record) return fail(record.error());
  if (!*record) return WorkspaceSnapshot{FilesSnapshot{root, {}, {}}};
  return WorkspaceSnapshot{GitSnapshot{std::move(*record)}};
}

Status discard_workspace_snapshot(WorkspaceSnapshot& snapshot) {
  auto* git = std::get_if<GitSnapshot>(&snapshot.form);
  if (git == nullptr || !git->record) return ok();
  const GitSnapshotRecord record = std::move(*git->record);
  git->record.reset();
  return drop_git_snapshot(record);
}

Status rollback_workspace_snapshot(WorkspaceSnapshot& snapshot) {
  if (auto* files = std::get_if<FilesSnapshot>(&snapshot.form)) return rollback_files(*files);
  auto& git = std::get<GitSnapshot>(snapshot.form);
  if (!git.record) return ok();
  const GitSnapshotRecord record = std::move(*git.record);
  git.record.reset();
  return restore_git_snapshot(record);
}

bool leave_out_of_rollback(WorkspaceSnapshot& snapshot, const std::set<std::string>& keys) {
  auto* files = std::get_if<FilesSnapshot>(&snapshot.form);
  if (files == nullptr) return false;
  std::erase_if(files->backups,
                [&](const auto& backup) { return keys.contains(staging_key(backup.first)); });
  return true;
}

Status record_files_before_change(WorkspaceSnapshot& snapshot,
                                  std::span<const StagedChange> changes) {
  auto* files = std::get_if<FilesSnapshot>(&snapshot.form);
  if (files == nullptr) return ok();
  for (const StagedChange& change : changes) {
    if (files->backups.contains(change.path)) continue;
    auto target = confine_write_path(files->root, change.path);
    if (!target) return fail(target.error().message() + ": " + change.path);
    auto base = canonical_path(files->root);
    if (!base) return fail(base.error());
    std::error_code error;
    if (!fs::exists(fs::symlink_status(*target, error))) {
      files->backups.emplace(change.path, std::nullopt);
      note_new_folders(*files, *base, path_below_root(*base, *target));
      continue;
    }
    auto fd = open_confined_for_reading(*base, path_below_root(*base, *target).native());
    if (!fd) return fail("failed to record " + change.path + ": " + fd.error().message());
    auto bytes = read_descriptor(fd->get(), UINT64_MAX);
    if (!bytes) return fail("failed to record " + change.path + ": " + bytes.error().message());
    files->backups.emplace(change.path, std::move(*bytes));
  }
  return ok();
}

std::optional<std::string> git_head_sha(const fs::path& root) {
  auto repo = git::discover_repository(root);
  if (!repo) {
    git::clear_error();
    return std::nullopt;
  }
  git_reference* raw = nullptr;
  if (git::functions().repository_head(&raw, repo->get()) != 0) {
    git::clear_error();
    return std::nullopt;
  }
  const git::Reference head(raw);
  const git_oid* id = git::functions().reference_target(head.get());
  if (id == nullptr) return std::nullopt;
  char text[GIT_OID_HEXSZ + 1];
  git::functions().oid_tostr(text, sizeof text, id);
  return std::string(text);
}

namespace {

// The plan's warning that the check ran outside the sandbox says nothing about the failure.
std::string_view without_sandbox_warning(std::string_view stderr) {
  if (!stderr.starts_with("warning: Docker ")) return stderr;
  const std::size_t end = stderr.find('\n');
  if (!stderr.substr(0, end).ends_with("; running locally")) return stderr;
  return end == std::string_view::npos ? std::string_view() : stderr.substr(end + 1);
}

// The newest `chars` characters of the text.
std::string_view last_chars(std::string_view text, std::size_t chars) {
  std::size_t at = text.size();
  for (std::size_t kept = 0; kept < chars && at > 0; ++kept) {
    // Back to the start of the previous character: a byte that is not a continuation byte.
    do {
      --at;
    } while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  }
  return text.substr(at);
}

}  // namespace

std::string failure_output_text(std::string_view stdout, std::string_view stderr,
                                std::size_t max_chars) {
  stderr = without_sandbox_warning(stderr);
  const bool has_stderr = !trim_white_space(stderr).empty();
  if (!has_stderr) return std::string(stdout);
  if (trim_white_space(stdout).empty()) return std::string(stderr);
  constexpr std::string_view kStderrLabel = "stderr:\n";
  constexpr std::string_view kStdoutLabel = "stdout:\n";
  const std::string_view separator = stderr.ends_with('\n') ? "" : "\n";
  const std::size_t fixed = kStderrLabel.size() + separator.size() + kStdoutLabel.size();
  const std::size_t room = max_chars > fixed ? max_chars - fixed : 0;
  const std::size_t err_chars = count_scalar_values(stderr);
  const std::size_t out_chars = count_scalar_values(stdout);
  if (err_chars + out_chars > room) {
    // Both streams keep their newest part; each gets half the room unless the other needs less.
    const std::size_t err_keep =
        std::min(err_chars, std::max(room / 2, room - std::min(out_chars, room)));
    stderr = last_chars(stderr, err_keep);
    stdout = last_chars(stdout, std::min(out_chars, room - err_keep));
  }
  std::string text;
  text.reserve(fixed + stderr.size() + stdout.size());
  text.append(kStderrLabel).append(stderr).append(separator).append(kStdoutLabel).append(stdout);
  return text;
}

}  // namespace vy
