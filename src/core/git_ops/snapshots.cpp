/*
 * Keeps two kinds of rollback data for a workspace: earlier file bytes, which a rollback really
 * uses, and a git record of HEAD and the work tree. Taking a snapshot starts with an empty set of
 * backups; the caller must then pass each batch of changes to the recording step before writing
 * it, since bytes are read from disk at that moment. Rolling back sends the recorded bytes through
 * the staging transaction, then unlinks files that were recorded as absent, then the folders made
 * for them. A helper at the end merges a failed check's two output streams within a character
 * budget.
 */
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
#include "core/support/writer_scratch.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

GitObjectId from_git(const git_oid& oid) {
  GitObjectId id;
  std::memcpy(id.data(), oid.id, id.size());
  return id;
}

Status git_call(int code) {
  if (code != 0) return fail(git::last_git_error(code));
  return ok();
}

// The program's own files are no part of the user's tree: its folders, and what a writer makes
// beside a file while it writes (which may be gone by the time it would be read).
int skip_own_files(const char* path, const char*, void*) {
  // libgit2 reads the result of this callback as: 0 takes the path, a positive number skips it, a
  // negative one aborts the walk. So 1 here leaves out a single entry without failing the
  // snapshot.
  const std::string_view relative(path);
  for (const std::string_view folder : {kJournalFolder, kStagingFolder}) {
    // The size and slash tests keep the match on whole path components: with a folder named `own`,
    // both `own` and `own/x` are skipped, while `owner/x` is not.
    if (relative.starts_with(folder) &&
        (relative.size() == folder.size() || relative[folder.size()] == '/')) {
      return 1;
    }
  }
  const std::size_t slash = relative.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? relative : relative.substr(slash + 1);
  return is_writer_scratch_name(name) ? 1 : 0;
}

// The work tree as a tree object, through the repository's index held in memory and never written
// back: tracked files as they are now, removed ones left out, untracked ones added.
Result<GitObjectId> write_work_tree(git_repository* repo) {
  git_index* raw = nullptr;
  if (Status status = git_call(git::functions().repository_index(&raw, repo)); !status) {
    return fail(status.error());
  }
  const git::Index index(raw);
  // Refreshes entries already in the index and drops those whose files are gone. A tracked path
  // that the callback skips keeps the entry it had.
  if (Status status = git_call(
          git::functions().index_update_all(index.get(), nullptr, skip_own_files, nullptr));
      !status) {
    return fail(status.error());
  }
  // Adds untracked files; the default flag respects the ignore rules, so ignored files stay out of
  // the tree.
  if (Status status = git_call(git::functions().index_add_all(
          index.get(), nullptr, GIT_INDEX_ADD_DEFAULT, skip_own_files, nullptr));
      !status) {
    return fail(status.error());
  }
  git_oid tree;
  // Stores the tree in the repository's object database. The index itself is not saved, so what
  // the user has staged stays as it was.
  if (Status status = git_call(git::functions().index_write_tree(&tree, index.get())); !status) {
    return fail(status.error());
  }
  return from_git(tree);
}

Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  if (error) return fail(io_error_text(error.value()));
  return resolved;
}

// Removes the file at a recorded path, if one is there.
void remove_recorded_file(const fs::path& root, const std::string& path) {
  // Best effort: each failure ends quietly, because the rollback has nothing to restore here and
  // must go on to the next path.
  auto target = confine_write_path(root, path);
  auto base = canonical_path(root);
  if (!target || !base) return;
  const std::string relative = path_below_root(*base, *target).native();
  // `a/b/c.txt` splits into `a/b` and `c.txt`; `c.txt` alone gives an empty folder, meaning the
  // root.
  const std::size_t slash = relative.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
  const std::string name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  if (name.empty()) return;
  auto parent = open_confined_folder(*base, folder);
  // Unlinking relative to the opened parent keeps the removal in that folder even if the path
  // above it is swapped meanwhile. With flags 0 a directory at this name is not removed.
  if (parent) (void)::unlinkat(parent->get(), name.c_str(), 0);
}

// The folders above `relative` (a file below the canonical root) that are not there, parents
// first, added to the snapshot's list unless it holds them already.
void note_new_folders(FilesSnapshot& files, const fs::path& base, const fs::path& relative) {
  fs::path folder;
  // Once one folder is missing, those below it count as missing too. For `a/b/c/f.txt` with just
  // `a` present, this adds `a/b` and then `a/b/c`.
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
  // The list holds parents before children, so walking it backwards empties a parent of its
  // recorded subfolders before its own turn. AT_REMOVEDIR fails on a folder that still has
  // entries, and that failure is ignored.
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
      // The bytes are copied, since the staging transaction consumes the contents it is given and
      // the snapshot keeps its own.
      writes.push_back(StagedChange{path, *contents, false});
    } else {
      removals.push_back(path);
    }
  }
  Status written = ok();
  // With nothing to write back, the transaction is not started at all, which also spares its
  // folder and its recovery pass.
  if (!writes.empty()) {
    auto applied = apply_staged_writes(files.root, std::move(writes));
    if (!applied) written = fail(applied.error());
  }
  // A failed write-back is held in `written` and does not stop the removals. Files go before
  // folders, because a folder can be removed only when empty.
  for (const std::string& path : removals) remove_recorded_file(files.root, path);
  remove_new_folders(files);
  return written;
}

}  // namespace

Result<std::optional<GitSnapshotRecord>> create_git_snapshot(const fs::path& root) {
  using None = std::optional<GitSnapshotRecord>;
  auto repo = git::discover_repository(root);
  if (!repo) {
    // Finding no repository is a normal outcome, so libgit2's stored error is cleared lest a later
    // failure report it.
    git::clear_error();
    return None();
  }
  const char* workdir = git::functions().repository_workdir(repo->get());
  if (workdir == nullptr) return None();
  auto canonical_root = canonical_path(root);
  if (!canonical_root) return fail(canonical_root.error());
  auto canonical_workdir = canonical_path(workdir);
  if (!canonical_workdir) return fail(canonical_workdir.error());
  // Both sides are resolved first, so a root reached through a symbolic link still matches. A root
  // that is a subfolder of the work tree gets no git record.
  if (*canonical_root != *canonical_workdir) return None();

  git_reference* head_raw = nullptr;
  if (git::functions().repository_head(&head_raw, repo->get()) != 0) {
    git::clear_error();
    return None();
  }
  // Owns the reference from here on; `head_id` points into it, so the id is copied into the record
  // while it lives.
  const git::Reference head(head_raw);
  const git_oid* head_id = git::functions().reference_target(head.get());
  if (head_id == nullptr) return fail("invalid head");

  GitSnapshotRecord record;
  record.workdir = workdir;
  record.head = from_git(*head_id);
  // A file another program removes while it is read fails the walk; the tree is read again then.
  Result<GitObjectId> tree = fail("the work tree was not read");
  // The initial failure value is what lets the loop start. It stops at the first success, and
  // after three failed tries the last error is the one returned.
  for (int attempt = 0; attempt < 3 && !tree; ++attempt) tree = write_work_tree(repo->get());
  if (!tree) return fail(tree.error());
  record.tree = *tree;
  return std::optional(std::move(record));
}

Result<WorkspaceSnapshot> take_workspace_snapshot(const fs::path& root) {
  auto record = create_git_snapshot(root);
  // A missing git record is no error and the snapshot goes on without it, but a git failure, such
  // as a tree that could not be written, fails the whole snapshot.
  if (!record) return fail(record.error());
  return WorkspaceSnapshot{std::move(*record), FilesSnapshot{root, {}, {}}};
}

Status discard_workspace_snapshot(WorkspaceSnapshot& snapshot) {
  snapshot.files.backups.clear();
  snapshot.files.new_folders.clear();
  return ok();
}

Status rollback_workspace_snapshot(WorkspaceSnapshot& snapshot) {
  // The git record takes no part: files come back from the recorded bytes, not from the tree
  // object.
  return rollback_files(snapshot.files);
}

void leave_out_of_rollback(WorkspaceSnapshot& snapshot, const std::set<std::string>& keys) {
  // Backups are keyed by the path as written, so each is turned into its staging key before the
  // lookup. The folder list is left alone: a file that stays keeps its folder from being empty,
  // and so from being removed.
  std::erase_if(snapshot.files.backups,
                [&](const auto& backup) { return keys.contains(staging_key(backup.first)); });
}

Status record_files_before_change(WorkspaceSnapshot& snapshot,
                                  std::span<const StagedChange> changes) {
  FilesSnapshot* files = &snapshot.files;
  for (const StagedChange& change : changes) {
    // The first recording wins. Reading the path again after the cycle wrote it would replace the
    // user's bytes with the cycle's own.
    if (files->backups.contains(change.path)) continue;
    auto target = confine_write_path(files->root, change.path);
    if (!target) return fail(target.error().message() + ": " + change.path);
    auto base = canonical_path(files->root);
    if (!base) return fail(base.error());
    std::error_code error;
    // The link itself is examined, so a dangling link counts as present and is not recorded as
    // absent.
    if (!fs::exists(fs::symlink_status(*target, error))) {
      // No value means that a rollback deletes the file; an empty string would instead restore an
      // empty file. The missing folders must be noted now, before the write creates them.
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
  // Unlike the snapshot, this does not compare the root with the work tree's top, so a subfolder
  // gets an answer too.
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
  // The line is dropped only when both its start and its end match; other Docker warnings stay.
  // When there is no line break the whole text is tested, and a match leaves nothing.
  if (!stderr.starts_with("warning: Docker ")) return stderr;
  const std::size_t end = stderr.find('\n');
  if (!stderr.substr(0, end).ends_with("; running locally")) return stderr;
  return end == std::string_view::npos ? std::string_view() : stderr.substr(end + 1);
}

// The newest `chars` characters of the text.
std::string_view last_chars(std::string_view text, std::size_t chars) {
  // Counts characters rather than bytes, so a cut never splits a well-formed UTF-8 sequence. For
  // `aé` (bytes 61 C3 A9) and one character, `at` goes from 3 past A9 to 1, and `é` is returned.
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
  // Chosen before the cut, and still right after it, because cutting keeps the end of the text.
  const std::string_view separator = stderr.ends_with('\n') ? "" : "\n";
  const std::size_t fixed = kStderrLabel.size() + separator.size() + kStdoutLabel.size();
  // Guards the unsigned subtraction: when the labels alone use up the budget, room is 0 and both
  // streams are cut to nothing.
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
