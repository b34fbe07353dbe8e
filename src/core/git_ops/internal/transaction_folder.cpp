/*
 * Keeps the on-disk journal of a staged apply: a locked folder with the new bytes, the old bytes
 * set aside and a plan, from which the targets can be put back after a failure or a crash. create
 * or adopt gives an object that holds the flock; write_plan has to succeed before a target is
 * touched, and mark_committed or a complete roll_back has to come before remove. Plans pass
 * through JSON, and reading one back checks its paths and hashes. Folder descriptors are owned by
 * a cache shared by the methods, and folders changed by moves are collected until sync_moves
 * flushes them.
 */
#include "core/git_ops/internal/transaction_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/fs_context/confined_files.h"
#include "core/fs_context/path_components.h"
#include "core/fs_context/path_filters.h"
#include "core/support/clock.h"
#include "core/support/file_text.h"
#include "core/support/fnv1a.h"
#include "core/support/json.h"
#include "core/support/unicode.h"

namespace vy::staging {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// A plan is first written in full under this name, so a crash during the write leaves no partial
// text under the name that read_plan opens.
constexpr std::string_view kPlanTemporary = "plan.json.tmp";
// 64 shifted left by 20 is 67,108,864 bytes (64 MiB), the limit read_plan hands to
// read_descriptor.
constexpr std::uint64_t kMaxPlanBytes = 64ULL << 20;
// read_entry refuses a write that lists more own hashes than this, and with it the whole plan, so
// whoever fills own_hashes has to stay within it.
constexpr std::size_t kMaxOwnHashes = 64;

// An empty side adds no slash: an empty folder with "a" gives "a", and "a" with an empty rest
// gives "a". Paths below the root therefore never gain a leading or trailing slash here.
std::string join(std::string_view folder, std::string_view rest) {
  if (folder.empty()) return std::string(rest);
  if (rest.empty()) return std::string(folder);
  std::string joined(folder);
  joined += '/';
  joined += rest;
  return joined;
}

// A relative path split into its folder and its last name.
struct Place {
  std::string folder;  // "" for the top
  std::string name;
};

// "src/core/a.rs" gives folder "src/core" and name "a.rs"; "a.rs" gives an empty folder, which
// TransactionFolder::folder opens as the root itself.
Place split_place(std::string_view relative) {
  const std::size_t slash = relative.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(relative)};
  return {std::string(relative.substr(0, slash)), std::string(relative.substr(slash + 1))};
}

// Six picks from 62 characters give about 57 billion names. A clash is still possible, and create
// handles it by trying again when mkdirat reports EEXIST.
std::string random_tx_name() {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string name(kTransactionPrefix);
  for (int i = 0; i < 6; ++i) name += kAlphabet[pick(random)];
  return name;
}

int default_move(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  // EINVAL is how renameat2 reports a flag that the file system does not support. Other errors,
  // EEXIST among them, go back to the caller with errno untouched.
  if (errno != EINVAL) return -1;
  // A file system without RENAME_NOREPLACE: the same test, not atomic with the move.
  struct stat info {};
  // Links are not followed, so even a dangling link at the destination counts as occupied and is
  // not replaced.
  if (::fstatat(to_dir, to, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::renameat(from_dir, from, to_dir, to);
}

// Removes `name` below `dir` with everything in it; links are removed, never followed.
bool remove_tree(int dir, const std::string& name) {
  // Plain unlink comes first, since it handles files and links alike without opening them. A name
  // that is already gone counts as removed, so a removal cut short can be run again.
  if (::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT) return true;
  // Linux answers EISDIR when unlink meets a folder; only then is there something to descend into.
  if (errno != EISDIR) return false;
  // O_NOFOLLOW makes the open fail if the folder has been swapped for a link since the unlink, so
  // the walk cannot leave the tree.
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return false;
  }
  // The names are collected before anything is deleted, because readdir gives no firm promise
  // about entries when the folder changes during the listing. From here the listing owns fd, and
  // closedir closes it.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
  }
  bool removed = true;
  // The recursive call stands left of && so that it runs even after an earlier failure: as much as
  // possible is removed, and the result still tells that something stayed.
  for (const std::string& inner : names) removed = remove_tree(::dirfd(listing), inner) && removed;
  ::closedir(listing);
  return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 && removed;
}

// Looks at the name itself, so a link counts as present whatever it points to. Any failure of
// fstatat, not just a missing name, reads as absent.
bool present(int dir, const std::string& name, struct stat* info = nullptr) {
  struct stat local {};
  return ::fstatat(dir, name.c_str(), info != nullptr ? info : &local, AT_SYMLINK_NOFOLLOW) == 0;
}

// Whether the regular file `name` holds exactly the bytes with one of these hashes.
bool holds_bytes(int dir, const std::string& name, std::uint64_t hash,
                 const std::vector<std::uint64_t>& others = {}) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that someone put in the file's place; the
  // S_ISREG test below then turns it away. A link fails the open through O_NOFOLLOW.
  UniqueFd file(
      ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // The hash of no bytes is the starting state, and each block continues from the state before it,
  // so the result equals one hash over the whole file without holding it in memory.
  std::uint64_t seen = fnv1a64("");
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // A file that cannot be read in full counts as not matching, so roll_back leaves it in place
    // as someone else's change.
    if (got < 0) return false;
    if (got == 0)
      return seen == hash || std::find(others.begin(), others.end(), seen) != others.end();
    seen = fnv1a64(std::string_view(buffer, static_cast<std::size_t>(got)), seen);
  }
}

std::string hex(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

// Only lower-case digits are accepted, which is the form that hex and the {:016x} format write.
// 'b' gives 11, while 'B' gives -1 and makes from_hex fail.
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes hex: "c3a9" becomes the two bytes 0xc3 and 0xa9. An odd length or one bad digit rejects
// the whole text, so no partly decoded name or hash gets through.
std::optional<std::string> from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = nibble(text[i]);
    const int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// A plan's path must name a place below the root that an apply may write.
bool is_plain_write_path(std::string_view path) {
  // The path has to pass both the confinement check and the rules for written components.
  // Backslashes are refused outright, as "/" is the only separator the plan uses.
  auto names = confined_names(path);
  if (!names || path.find('\\') != std::string_view::npos) return false;
  return static_cast<bool>(check_write_components(split_path_components(path)));
}

Result<PlanEntry> read_entry(const Json& item) {
  if (!item.is_object()) return fail("a change is not an object");
  const auto text = [&](const char* name) -> std::optional<std::string> {
    const auto found = item.find(name);
    if (found == item.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  PlanEntry entry;
  const auto action = text("action");
  if (!action || (*action != "write" && *action != "remove")) return fail("unknown action");
  entry.remove = *action == "remove";
  const auto key = text("key");
  std::optional<std::string> target = text("target");
  // "target_hex" is read only when there is no "target" string. Bad hexadecimal leaves the target
  // empty-handed, and the test below then refuses the entry.
  if (!target) {
    if (const auto bytes = text("target_hex")) target = from_hex(*bytes);
  }
  // The key is checked as strictly as the target because it is used as a path as well, below the
  // staged and backup folders.
  if (!key || !target || !is_plain_write_path(*key) || !is_plain_write_path(*target)) {
    return fail("a change names a path no apply writes");
  }
  entry.key = *key;
  entry.target = *target;
  if (!entry.remove) {
    // A missing hash, an odd length, a bad digit or anything but 16 digits is refused here.
    const auto bytes = from_hex(text("fnv1a64").value_or(""));
    if (!bytes || bytes->size() != 8) return fail("a write has no hash");
    // The first byte ends up highest, matching the {:016x} that plan_text writes:
    // "00000000000001ff" is read as 0x1ff, which is 511.
    for (const unsigned char c : *bytes) entry.new_hash = (entry.new_hash << 8) | c;
    if (const auto own = item.find("own_fnv1a64"); own != item.end()) {
      if (!own->is_array() || own->size() > kMaxOwnHashes) return fail("a write has no hash");
      for (const Json& value : *own) {
        const auto hash = value.is_string() ? from_hex(value.get<std::string>()) : std::nullopt;
        if (!hash || hash->size() != 8) return fail("a write has no hash");
        std::uint64_t read = 0;
        for (const unsigned char c : *hash) read = (read << 8) | c;
        entry.own_hashes.push_back(read);
      }
    }
    if (const auto folders = item.find("new_folders"); folders != item.end()) {
      // The slashes in the target count the folders above it: "a/b/f.rs" has two, so new_folders
      // may be 0, 1 or 2. Without this limit a plan could send remove_new_folders past the top of
      // the path.
      const auto above =
          static_cast<std::size_t>(std::count(entry.target.begin(), entry.target.end(), '/'));
      // Negative numbers and fractions are not unsigned in the JSON library, so they are refused
      // before the value is read.
      if (!folders->is_number_unsigned() || folders->get<std::uint64_t>() > above) {
        return fail("a write makes more folders than lie above it");
      }
      entry.new_folders = folders->get<std::size_t>();
    }
  }
  return entry;
}

// The folder `relative` less its last `count` names.
std::string_view folder_above(std::string_view relative, std::size_t count) {
  // "a/b/c" less one name is "a/b", and less three is empty. Once empty it stays so, however large
  // the count. The result is a view into the caller's text and must not outlive it.
  for (; count > 0; --count) {
    const std::size_t slash = relative.rfind('/');
    relative = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
  }
  return relative;
}

}  // namespace

std::string plan_text(std::span<const PlanEntry> plan) {
  Json changes = Json::array();
  for (const PlanEntry& entry : plan) {
    Json item = Json::object();
    item["action"] = entry.remove ? "remove" : "write";
    item["key"] = entry.key;
    // JSON strings have to be UTF-8, but a Linux file name can be any bytes. Such a target is
    // written in hexadecimal so that read_entry gets back exactly the same name.
    if (is_valid_utf8(entry.target)) {
      item["target"] = entry.target;
    } else {
      item["target_hex"] = hex(entry.target);
    }
    if (!entry.remove) item["fnv1a64"] = fmt::format("{:016x}", entry.new_hash);
    if (!entry.remove && !entry.own_hashes.empty()) {
      Json own = Json::array();
      for (const std::uint64_t hash : entry.own_hashes) own.push_back(fmt::format("{:016x}", hash));
      item["own_fnv1a64"] = std::move(own);
    }
    if (entry.new_folders > 0) item["new_folders"] = entry.new_folders;
    changes.push_back(std::move(item));
  }
  Json document = Json::object();
  document["changes"] = std::move(changes);
  return json::dump_compact(document);
}

Result<std::vector<PlanEntry>> parse_plan(std::string_view text) {
  // The last argument turns exceptions off: malformed text comes back as a discarded value, which
  // the next line reports as an ordinary failure.
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return fail("the plan is not JSON");
  const auto changes = document.find("changes");
  if (changes == document.end() || !changes->is_array()) return fail("the plan lists no changes");
  std::vector<PlanEntry> plan;
  for (const Json& item : *changes) {
    auto entry = read_entry(item);
    // One bad entry rejects the plan as a whole, so a roll-back never runs on just the part that
    // could be read.
    if (!entry) return fail(entry.error());
    plan.push_back(std::move(*entry));
  }
  return plan;
}

// An empty move function, as adopt passes, is replaced by default_move, so move_ can be called
// without a check.
TransactionFolder::TransactionFolder(fs::path root, std::string name, UniqueFd folder,
                                     MoveFunction move)
    : root_(std::move(root)),
      name_(std::move(name)),
      fd_(std::move(folder)),
      move_(move ? std::move(move) : MoveFunction(default_move)) {}

Result<TransactionFolder> TransactionFolder::create(fs::path root, MoveFunction move) {
  const auto refused = [](int error) {
    return fail(Error("failed to create staging dir", Error(io_error_text(error))));
  };
  // A lost race takes another turn with the staging folder reopened and a fresh name. Other
  // mkdirat or lock errors end the attempts at once, and 64 turns without success are reported as
  // EEXIST.
  for (int attempt = 0; attempt < 64; ++attempt) {
    auto staging = open_confined_folder(root, kStagingFolder, true);
    if (!staging) return fail(Error("failed to create staging dir", staging.error()));
    const std::string name = random_tx_name();
    if (::mkdirat(staging->get(), name.c_str(), 0700) != 0) {
      // Taken, or the staging folder was removed by a finishing apply since it was opened.
      if (errno == EEXIST || errno == ENOENT) continue;
      return refused(errno);
    }
    UniqueFd folder(
        ::openat(staging->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) continue;
    // A recovery may have taken the new folder for a leftover before the lock was held; it then
    // removes it, which the link count shows once its lock is gone.
    struct stat info {};
    // This waits for a recovery that already holds the lock. The link count is only meaningful
    // after the lock is taken, since until then the holder may still be removing the folder.
    if (::flock(folder.get(), LOCK_EX) != 0) return refused(errno);
    if (::fstat(folder.get(), &info) != 0) return refused(errno);
    if (info.st_nlink == 0) continue;
    // The folder's entry, and the staging folder's own, must be on disk before the plan is.
    (void)::fsync(staging->get());
    if (auto top = open_confined_folder(root, "")) (void)::fsync(top->get());
    return TransactionFolder(std::move(root), name, std::move(folder), std::move(move));
  }
  return refused(EEXIST);
}

std::optional<TransactionFolder> TransactionFolder::adopt(fs::path root, int staging_folder,
                                                          const std::string& name) {
  UniqueFd folder(
      ::openat(staging_folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // LOCK_NB makes a folder in use by a live process give up at once instead of waiting for that
  // process to finish.
  if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  struct stat info {};
  // The former holder may have removed the folder between the open and the lock. The descriptor
  // still works then, but a link count of zero shows that the folder has no name any more.
  if (::fstat(folder.get(), &info) != 0 || info.st_nlink == 0) return std::nullopt;
  return TransactionFolder(std::move(root), name, std::move(folder), {});
}

std::string TransactionFolder::full_path() const {
  return (root_ / relative("")).string();
}

std::string TransactionFolder::relative(std::string_view inner) const {
  return join(join(kStagingFolder, name_), inner);
}

Result<int> TransactionFolder::folder(const std::string& relative_path, bool create) {
  // The returned number is borrowed: folders_ owns the descriptor and keeps it open for the life
  // of the object, so callers must not close it. Failures are not remembered, so a later call with
  // create can still succeed.
  const auto found = folders_.find(relative_path);
  if (found != folders_.end()) return found->second.get();
  auto fd = open_confined_folder(root_, relative_path, create);
  if (!fd) return fail(fd.error());
  const int raw = fd->get();
  folders_.emplace(relative_path, std::move(*fd));
  return raw;
}

Result<int> TransactionFolder::inner_folder(const std::string& relative_path, bool create) {
  return folder(relative(relative_path), create);
}

std::vector<std::string> TransactionFolder::missing_folders(const std::string& relative_path) {
  std::vector<std::string> missing;
  auto parent = folder("", false);
  std::string prefix;
  for (std::size_t start = 0; parent && start < relative_path.size();) {
    std::size_t end = relative_path.find('/', start);
    if (end == std::string::npos) end = relative_path.size();
    const std::string name = relative_path.substr(start, end - start);
    prefix = join(prefix, name);
    start = end + 1;
    // Below a missing folder nothing can exist, so the rest is listed without looking. With
    // "a/b/c" and only "a" on disk, the result is "a/b", then "a/b/c".
    if (!missing.empty()) {
      missing.push_back(prefix);
      continue;
    }
    struct stat info {};
    if (::fstatat(*parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Any error other than a missing name ends the walk, because it does not show whether the
      // folder is there.
      if (errno != ENOENT) break;
      missing.push_back(prefix);
      continue;
    }
    if (!S_ISDIR(info.st_mode)) break;  // the commit fails on it
    parent = folder(prefix, false);
  }
  return missing;
}

Status TransactionFolder::make_folders(const std::string& relative_path, std::size_t count,
                                       const std::function<void()>& after_each) {
  for (std::size_t left = count; left > 0; --left) {
    // For "a/b/c" and a count of 2, the first turn makes "b" in "a" and the second makes "c" in
    // "a/b". The parent of each turn has thus been made by the turn before it.
    const Place made = split_place(folder_above(relative_path, left - 1));
    auto parent = folder(made.folder, false);
    if (!parent) return fail(parent.error());
    if (::mkdirat(*parent, made.name.c_str(), 0777) != 0 && errno != EEXIST) {
      return fail(io_error_text(errno));
    }
    // A new folder is an entry in its parent, so the parent has to be flushed by sync_moves just
    // as after a move.
    moved_in_.insert(*parent);
    if (after_each) after_each();
  }
  return ok();
}

void TransactionFolder::remove_new_folders(const PlanEntry& entry) {
  const std::string above = split_place(entry.target).folder;
  // Goes from the deepest folder up, since a parent can only be empty after its child is gone. For
  // target "a/b/c/f.rs" with new_folders 2 it tries "a/b/c", then "a/b", and leaves "a" alone.
  for (std::size_t deeper = 0; deeper < entry.new_folders; ++deeper) {
    const std::string made(folder_above(above, deeper));
    const Place place = split_place(made);
    auto parent = folder(place.folder, false);
    if (!parent) return;
    // Only while empty: whatever someone put there keeps it, and the folders above it. One that
    // is missing was never made, by a commit cut short between two of its folders: the ones
    // above it are still this apply's own.
    if (::unlinkat(*parent, place.name.c_str(), AT_REMOVEDIR) != 0) {
      if (errno == ENOENT) continue;
      return;
    }
    moved_in_.insert(*parent);
  }
}

std::optional<std::string> TransactionFolder::keep_earlier(int backup_dir,
                                                           const std::string& backup,
                                                           const std::string& target) {
  // The recovery folder is made once and remembered, so the files kept by one roll-back lie
  // together under the same time.
  if (recovered_.empty()) {
    auto recovered = folder(join(kJournalFolder, "recovered"), true);
    if (!recovered) return std::nullopt;
    const std::string time = time_name();
    // Two recoveries within a second each get their own folder.
    for (int attempt = 1; attempt < 100 && recovered_.empty(); ++attempt) {
      // The first try is the bare time, the second adds "-2", and so on up to "-99". Only EEXIST
      // leads to another try.
      const std::string name = attempt == 1 ? time : time + "-" + std::to_string(attempt);
      if (::mkdirat(*recovered, name.c_str(), 0777) == 0) {
        recovered_ = join(join(kJournalFolder, "recovered"), name);
        moved_in_.insert(*recovered);
      } else if (errno != EEXIST) {
        return std::nullopt;
      }
    }
    if (recovered_.empty()) return std::nullopt;
  }
  // The target's whole relative path is kept below the recovery folder, so files of the same name
  // from different folders do not collide.
  const std::string place = join(recovered_, target);
  const Place kept = split_place(place);
  auto kept_dir = folder(kept.folder, true);
  if (!kept_dir || move(backup_dir, backup, *kept_dir, kept.name) != 0) return std::nullopt;
  return place;
}

int TransactionFolder::move(int from_dir, const std::string& from, int to_dir,
                            const std::string& to) {
  const int moved = move_(from_dir, from.c_str(), to_dir, to.c_str());
  // Only a move that happened is remembered. Both sides are, because the source folder loses an
  // entry and the target folder gains one. Descriptors passed in must stay open until sync_moves
  // has run.
  if (moved == 0) {
    moved_in_.insert(from_dir);
    moved_in_.insert(to_dir);
  }
  return moved;
}

void TransactionFolder::sync_moves() {
  // Flush errors are ignored, and the set is emptied regardless, so a later call covers only the
  // moves made after this one.
  for (const int folder : moved_in_) (void)::fsync(folder);
  moved_in_.clear();
}

void TransactionFolder::sync_folders() {
  for (const auto& [relative_path, folder] : folders_) (void)::fsync(folder.get());
}

Status TransactionFolder::write_plan(std::span<const PlanEntry> plan) {
  const std::string temporary(kPlanTemporary);
  (void)::unlinkat(fd_.get(), temporary.c_str(), 0);
  // A leftover temporary from a write cut short has been unlinked above, so this file starts from
  // nothing.
  if (Status written = create_confined_file_at(fd_.get(), temporary, plan_text(plan)); !written) {
    return written;
  }
  // The rename puts the complete plan in place in one step: a reader finds either the earlier
  // state or the whole new text. The flush of the folder after it makes the new name last through
  // a crash.
  if (::renameat(fd_.get(), temporary.c_str(), fd_.get(), kPlanFile.data()) != 0) {
    return fail(io_error_text(errno));
  }
  if (::fsync(fd_.get()) != 0) return fail(io_error_text(errno));
  return ok();
}

Status TransactionFolder::mark_committed() {
  // One rename is the turning point: read_plan no longer finds a plan afterwards, so nothing is
  // left that would be rolled back.
  if (::renameat(fd_.get(), kPlanFile.data(), fd_.get(), kCommittedFile.data()) != 0) {
    return fail(io_error_text(errno));
  }
  // Committed now, whatever the flush says: an undo from here would meet a recovery that rolls
  // forward.
  (void)::fsync(fd_.get());
  return ok();
}

Result<std::optional<std::string>> TransactionFolder::read_plan() const {
  UniqueFd file(::openat(fd_.get(), kPlanFile.data(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file) {
    // A missing plan is a normal state and gives an empty optional. Other errors are passed on, so
    // that a plan that exists but cannot be opened is not mistaken for none.
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(io_error_text(errno));
  }
  auto text = read_descriptor(file.get(), kMaxPlanBytes);
  if (!text) return fail(text.error());
  return std::optional<std::string>(std::move(*text));
}

Status TransactionFolder::write_inner_file(std::string_view name, std::string_view text) {
  if (Status written = create_confined_file_at(fd_.get(), name, text); !written) return written;
  if (::fsync(fd_.get()) != 0) return fail(io_error_text(errno));
  return ok();
}

bool TransactionFolder::has_file(std::string_view name) const {
  return present(fd_.get(), std::string(name));
}

RollBack TransactionFolder::roll_back(std::span<const PlanEntry> plan) {
  RollBack result;
  // Backwards matters for the folders: one is counted by the first write below it. If "a/x" and
  // "a/y" were written and "a/x" counts "a", then "a/y" is taken away first, and "a" is empty when
  // the entry for "a/x" tries to remove it.
  for (auto entry = plan.rbegin(); entry != plan.rend(); ++entry) {
    const Place target = split_place(entry->target);
    bool changed = false;
    bool theirs = false;  // changed by someone since the commit wrote it: it stays
    // A removal has no staged file, so for it only the backup below matters.
    if (!entry->remove) {
      const Place staged = split_place(join(kStagedFolder, entry->key));
      auto staged_dir = inner_folder(staged.folder, false);
      // Without the staged folder there is no telling whether this write was committed, so the
      // target and its backup are left alone and the result is marked incomplete.
      if (!staged_dir) {
        result.complete = false;
        continue;
      }
      // The staged file's absence is the record of the commit, as the commit moves it onto the
      // target. If it is still there, the target never got the new bytes, but its old ones may
      // already be set aside, so the backup is still looked at.
      if (!present(*staged_dir, staged.name)) {
        // Committed: the target holds the new bytes, unless someone changed it since.
        auto parent = folder(target.folder, false);
        struct stat info {};
        // A target that is gone needs no move back; its backup, if there is one, can be restored
        // straight away.
        if (parent && present(*parent, target.name, &info)) {
          theirs = S_ISDIR(info.st_mode) ||
                   !holds_bytes(*parent, target.name, entry->new_hash, entry->own_hashes);
          // The new bytes return to their staged place rather than being deleted. That clears the
          // target for the backup and leaves a state in which a second run sees this write as not
          // committed.
          if (!theirs && move(*parent, target.name, *staged_dir, staged.name) != 0) {
            result.complete = false;
            continue;
          }
          changed = !theirs;
        }
      }
    }
    const Place backup = split_place(join(kBackupFolder, entry->key));
    auto backup_dir = inner_folder(backup.folder, false);
    // No backup means that the target did not exist before, that the commit never reached it, or
    // that an earlier roll-back already restored it. None of these needs a move.
    if (backup_dir && present(*backup_dir, backup.name)) {
      if (theirs) {
        auto earlier = keep_earlier(*backup_dir, backup.name, entry->target);
        if (!earlier) {
          result.complete = false;
          continue;
        }
        result.kept.push_back({entry->target, std::move(*earlier)});
      } else {
        // The folder is made again if it has gone since, so that the old file still has somewhere
        // to return to.
        auto parent = folder(target.folder, true);
        if (!parent || move(*backup_dir, backup.name, *parent, target.name) != 0) {
          result.complete = false;
          continue;
        }
        changed = true;
      }
    }
    // This comes after the target has been moved away, as the folders can only go once empty. A
    // file that someone changed still needs them, so they stay with it.
    if (!theirs) remove_new_folders(*entry);
    // Counted once per entry: a replaced file takes two moves, new bytes out and old bytes back,
    // but adds one. An entry the commit never touched adds nothing.
    if (changed) ++result.restored;
  }
  // Flushed even when incomplete, so the steps that did succeed reach the disk before the caller
  // decides what to do with the folder.
  sync_moves();
  return result;
}

void TransactionFolder::remove() {
  // The plan goes first: a folder cut short while it is being removed then holds nothing that a
  // recovery would act on.
  (void)::unlinkat(fd_.get(), kPlanFile.data(), 0);
  if (auto staging = folder(std::string(kStagingFolder), false)) {
    (void)remove_tree(*staging, name_);
  }
  // Another transaction's folder, or anything else found there, keeps it.
  if (auto top = folder("", false)) {
    (void)::unlinkat(*top, std::string(kStagingFolder).c_str(), AT_REMOVEDIR);
  }
}

}  // namespace vy::staging
