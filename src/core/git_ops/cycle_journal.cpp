/*
 * Keeps the on-disk record from which the files an apply-and-verify cycle changes can be put back.
 * begin makes a marked transaction folder, before_write must succeed ahead of each batch of
 * writes, and end removes the folder, after which before_write refuses. In memory the plan holds
 * one entry per file, and a map leads from a file's key to its position in the plan; the entries
 * are only appended, so positions stay valid. A file's earlier bytes are read once, on its first
 * change, and later changes only update its hashes.
 */
#include "core/git_ops/cycle_journal.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/fs_context/confined_files.h"
#include "core/fs_context/path_components.h"
#include "core/fs_context/path_confinement.h"
#include "core/fs_context/path_filters.h"
#include "core/git_ops/internal/transaction_folder.h"
#include "core/git_ops/staging.h"
#include "core/support/file_text.h"
#include "core/support/fnv1a.h"

namespace vy {

namespace fs = std::filesystem;
using staging::PlanEntry;
using staging::TransactionFolder;

namespace {

// More earlier writes of one file than this are forgotten, oldest first (the earlier bytes stay).
constexpr std::size_t kOwnWritesKept = 32;

struct Place {
  std::string folder;
  std::string name;
};

// "src/a/b.txt" gives "src/a" and "b.txt"; a name directly in the root gives an empty folder.
Place split_place(const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  if (slash == std::string::npos) return {"", relative};
  return {relative.substr(0, slash), relative.substr(slash + 1)};
}

std::string inner(std::string_view folder, const std::string& key) {
  return std::string(folder) + "/" + key;
}

}  // namespace

CycleJournal::CycleJournal(fs::path root, std::unique_ptr<TransactionFolder> folder)
    : root_(std::move(root)), folder_(std::move(folder)) {}
// The moves and the destructor are defined here because the header only declares TransactionFolder
// and PlanEntry, and destroying the members needs the complete types.
CycleJournal::CycleJournal(CycleJournal&&) noexcept = default;
CycleJournal& CycleJournal::operator=(CycleJournal&&) noexcept = default;
CycleJournal::~CycleJournal() = default;

Result<CycleJournal> CycleJournal::begin(const fs::path& canonical_root) {
  auto folder = TransactionFolder::create(canonical_root, {});
  if (!folder) return fail(folder.error());
  auto owned = std::make_unique<TransactionFolder>(std::move(*folder));
  // Without its marker the folder could not be told apart from an ordinary apply, so a failure
  // here takes the folder away again.
  if (Status marked = owned->write_inner_file(staging::kCycleFile, "{}\n"); !marked) {
    owned->remove();
    return fail(Error("failed to create staging dir", marked.error()));
  }
  return CycleJournal(canonical_root, std::move(owned));
}

// As the staging names it: links inside the workspace resolved, except a removal's own name.
Result<std::string> CycleJournal::target_of(const StagedChange& change) const {
  // Runs for removals too, so a link that leads outside the workspace is refused even when only
  // its own name would be needed.
  auto target = confine_write_path(root_, change.path);
  if (!target) return fail(target.error().message() + ": " + change.path);
  const std::vector<std::string_view> names = split_path_components(change.path);
  // A write goes where a link leads, but a removal takes away the link itself. If "lib/cur" links
  // to "lib/v1", a write is recorded as "lib/v1" and a removal as "lib/cur": only the folder above
  // is resolved, and the last name is added as written.
  if (!change.delete_file || names.empty()) return path_below_root(root_, *target).native();
  std::string folder;
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (!folder.empty()) folder += '/';
    folder += names[i];
  }
  auto above = confine_write_path(root_, folder);
  if (!above) return fail(above.error().message() + ": " + change.path);
  return (path_below_root(root_, *above) / std::string(names.back())).native();
}

Status CycleJournal::before_write(std::span<const StagedChange> changes) {
  if (!folder_) return fail("the cycle's journal has ended");
  for (const StagedChange& change : changes) {
    // Two changes of one file in the same batch share a key, so the second takes the path for a
    // file already recorded.
    const std::string key = staging_key(change.path);
    auto found = by_key_.find(key);
    if (found == by_key_.end()) {
      PlanEntry entry;
      // Where its bytes lie in the journal: a name of no kind of file, so that no check the
      // cycle runs (a test runner that looks into every folder) takes the earlier text for a
      // file of the project.
      entry.key = "file-" + std::to_string(plan_.size());
      auto target = target_of(change);
      if (!target) return fail(target.error());
      entry.target = std::move(*target);
      const Place place = split_place(entry.target);
      auto parent = folder_->folder(place.folder, false);
      struct stat info {};
      // Links are not followed, so a link at the target shows up as a link and is refused below as
      // not regular. A parent folder that could not be opened counts as the file being absent.
      const bool exists =
          parent && ::fstatat(*parent, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
      if (exists) {
        if (!S_ISREG(info.st_mode)) return fail("not a regular file: " + key);
        auto fd = open_confined_for_reading(root_, entry.target);
        if (!fd) return fail("failed to record " + key + ": " + fd.error().message());
        auto bytes = read_descriptor(fd->get(), UINT64_MAX);
        if (!bytes) return fail("failed to record " + key + ": " + bytes.error().message());
        const Place backup = split_place(inner(staging::kBackupFolder, entry.key));
        auto backup_dir = folder_->inner_folder(backup.folder, true);
        if (!backup_dir) return fail(backup_dir.error());
        if (Status kept = create_confined_file_at(*backup_dir, backup.name, *bytes, &info); !kept) {
          return fail("failed to record " + key + ": " + kept.error().message());
        }
        // The earlier bytes' hash is the first of the cycle's own, which lets a file that still
        // holds its old text pass as untouched by others.
        entry.own_hashes.push_back(fnv1a64(*bytes));
      } else {
        // Counted now, since the coming write creates these folders and they would no longer be
        // missing.
        entry.new_folders = folder_->missing_folders(place.folder).size();
      }
      // Where a recovery moves the cycle's text aside before it puts the earlier bytes back.
      if (auto staged = folder_->inner_folder(std::string(staging::kStagedFolder), true); !staged) {
        return fail(staged.error());
      }
      // The entry joins the plan only after everything above has succeeded, so no entry lacks its
      // backup. The map takes the plan's size before the append, which is the new entry's index.
      found = by_key_.emplace(key, plan_.size()).first;
      plan_.push_back(std::move(entry));
    } else {
      PlanEntry& entry = plan_[found->second];
      std::vector<std::uint64_t>& own = entry.own_hashes;
      // The last write's hash becomes an earlier one before it is replaced below. With old text E
      // and writes A, B, A, the list grows from E to E, A to E, A, B. A removal left no text, so
      // it adds nothing.
      if (!entry.remove && std::find(own.begin(), own.end(), entry.new_hash) == own.end()) {
        own.push_back(entry.new_hash);
        // The earlier bytes' hash, when there, stays first.
        if (own.size() > kOwnWritesKept) own.erase(own.begin() + 1);
      }
    }
    PlanEntry& entry = plan_[found->second];
    entry.remove = change.delete_file;
    // The 0 stands for no text and means something only together with the remove flag.
    entry.new_hash = change.delete_file ? 0 : fnv1a64(change.contents);
  }
  // The folders are synced before the plan is written, so that the plan does not reach the disk
  // ahead of the backups it names. The plan is written once per batch, with the entries of all
  // earlier batches.
  folder_->sync_folders();
  return folder_->write_plan(plan_);
}

void CycleJournal::end() {
  // A second call, or one on a journal that was moved from, does nothing.
  if (!folder_) return;
  folder_->remove();
  folder_.reset();
}

}  // namespace vy
