#include "core/support/kept_bytes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/support/clock.h"
#include "core/support/file_text.h"
#include "core/support/file_write_lock.h"
#include "core/support/fnv1a.h"
#include "core/support/writer_scratch.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMagic = "ostrel kept bytes\n";
// A head is its lines and one file name; more than this before the bytes is no record.
constexpr std::size_t kMaxHead = 8192;

std::mutex g_folder_mutex;
fs::path& folder_setting() {
  static fs::path folder;
  return folder;
}

// The record's head: which file (its name or path, inode and device), and the size and hash of
// the old bytes and of the new ones; the old bytes follow, then the new ones.
std::string record_head(std::string_view file, const struct stat& info, std::string_view old,
                        std::string_view new_bytes) {
  return fmt::format("{}file {}\n{}\ninode {}\ndevice {}\nnew {} {:016x}\nold {} {:016x}\n\n",
                     kMagic, file.size(), file, static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_dev), new_bytes.size(), fnv1a64(new_bytes),
                     old.size(), fnv1a64(old));
}

struct Record {
  std::string file;
  std::uint64_t inode = 0;
  std::optional<std::uint64_t> device;
  std::uint64_t new_size = 0;
  std::uint64_t new_hash = 0;
  // Present in the records this version writes, which hold the new bytes too.
  std::optional<std::uint64_t> old_size;
  std::uint64_t old_hash = 0;
  std::size_t head_size = 0;
  std::string_view old;        // into the record's bytes
  std::string_view new_bytes;  // into the record's bytes; empty in an earlier version's record
};

// Reads "<word> " then a number in `base`, then `end`.
bool take_number(std::string_view& text, std::string_view word, std::uint64_t& value, char end,
                 int base = 10) {
  if (!text.starts_with(word)) return false;
  text.remove_prefix(word.size());
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || stop == text.data() + text.size() || *stop != end) return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
  return true;
}

// The head of a record, from its first bytes; nullopt when they are no record's.
std::optional<Record> parse_head(std::string_view bytes) {
  const std::size_t size = bytes.size();
  if (!bytes.starts_with(kMagic)) return std::nullopt;
  bytes.remove_prefix(kMagic.size());
  Record record;
  std::uint64_t length = 0;
  if (!take_number(bytes, "file ", length, '\n') || bytes.size() <= length ||
      bytes[length] != '\n') {
    return std::nullopt;
  }
  record.file = std::string(bytes.substr(0, length));
  bytes.remove_prefix(length + 1);
  if (!take_number(bytes, "inode ", record.inode, '\n')) return std::nullopt;
  if (std::uint64_t device = 0; take_number(bytes, "device ", device, '\n')) {
    record.device = device;
  }
  if (!take_number(bytes, "new ", record.new_size, ' ') ||
      !take_number(bytes, "", record.new_hash, '\n', 16)) {
    return std::nullopt;
  }
  if (std::uint64_t old_size = 0; take_number(bytes, "old ", old_size, ' ')) {
    if (!take_number(bytes, "", record.old_hash, '\n', 16)) return std::nullopt;
    record.old_size = old_size;
  }
  if (!bytes.starts_with('\n')) return std::nullopt;
  record.head_size = size - bytes.size() + 1;
  return record;
}

// The whole record, checked against its head: nullopt when it is not whole.
std::optional<Record> parse_record(std::string_view bytes) {
  std::optional<Record> record = parse_head(bytes.substr(0, kMaxHead));
  if (!record) return std::nullopt;
  const std::string_view rest = bytes.substr(record->head_size);
  if (!record->old_size) {
    record->old = rest;  // an earlier version's record: nothing tells whether it is whole
    return record;
  }
  if (rest.size() != *record->old_size + record->new_size) return std::nullopt;
  record->old = rest.substr(0, *record->old_size);
  record->new_bytes = rest.substr(*record->old_size);
  if (fnv1a64(record->old) != record->old_hash || fnv1a64(record->new_bytes) != record->new_hash) {
    return std::nullopt;
  }
  return record;
}

struct Written {
  std::optional<KeptBytes> kept;
  int error = 0;     // why the record could not be made, when the system said
  std::string text;  // why, in the system's words
};

Written failure(int error) {
  return {std::nullopt, error, io_error_text(error)};
}

// A record in `into`: written under a temporary name, flushed, locked, renamed to its own name and
// the folder flushed.
Written write_record(int into, std::string_view file, const struct stat& info, std::string_view old,
                     std::string_view new_bytes) {
  std::optional<CreatedScratch> created = create_writer_temporary(into, 0600);
  if (!created) return failure(errno);
  const std::string& temporary = created->name;
  UniqueFd& fd = created->fd;
  const auto failed = [&](Written why) {
    (void)::unlinkat(into, temporary.c_str(), 0);
    return why;
  };
  Status written = write_descriptor(fd.get(), record_head(file, info, old, new_bytes));
  if (written) written = write_descriptor(fd.get(), old);
  if (written) written = write_descriptor(fd.get(), new_bytes);
  if (!written) return failed({std::nullopt, 0, written.error().message()});
  if (::fsync(fd.get()) != 0) return failed(failure(errno));
  std::string name = writer_scratch_name(ScratchKind::Kept, created->random);
  if (::renameat(into, temporary.c_str(), into, name.c_str()) != 0) return failed(failure(errno));
  (void)::fsync(into);
  UniqueFd folder(::fcntl(into, F_DUPFD_CLOEXEC, 0));
  return {KeptBytes{std::move(folder), std::move(name), std::move(fd)}, 0, {}};
}

// The path of the folder open as `folder`.
std::optional<fs::path> folder_path(int folder) {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(folder), error);
  if (error) return std::nullopt;
  return path;
}

// The file's bytes become `bytes`, flushed.
bool write_back(int fd, std::string_view bytes) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return false;
  if (!write_descriptor(fd, bytes)) return false;
  return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

// True when `now` is what a write of `new_bytes` from the start over `old`, cut after some of its
// bytes, leaves: the new bytes up to some length, the old ones from there on.
bool left_by_cut_write(std::string_view now, std::string_view old, std::string_view new_bytes) {
  const std::size_t limit = std::min(now.size(), new_bytes.size());
  const std::size_t same_as_new = static_cast<std::size_t>(
      std::mismatch(now.begin(), now.begin() + static_cast<long>(limit), new_bytes.begin()).first -
      now.begin());
  if (now.size() > old.size()) return same_as_new == now.size();
  if (now.size() < old.size()) return false;
  // Where the old bytes start to run to the end unchanged.
  std::size_t old_from = now.size();
  while (old_from > 0 && now[old_from - 1] == old[old_from - 1]) --old_from;
  return old_from <= same_as_new;
}

// A plain name of a folder: no "/", not "." or "..".
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The folder `relative` below the folder open as `base` (made when `make`), every name of it
// opened without following a link.
UniqueFd open_below(int base, const fs::path& relative, bool make) {
  UniqueFd current(::fcntl(base, F_DUPFD_CLOEXEC, 0));
  for (const fs::path& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (!plain_name(name) || !current) return {};
    if (make && ::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return {};
    current = UniqueFd(
        ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current;
}

// The sweep of one folder: where the files it does not put back go.
class Keeper {
 public:
  // Without a folder of its own, the sweep keeps bytes beside the kept-bytes folder.
  explicit Keeper(const SweepScope& scope)
      : scope_(scope),
        recovered_(scope.recovered.empty() && !kept_bytes_folder().empty()
                       ? kept_bytes_folder().parent_path() / "recovered"
                       : scope.recovered) {}

  // `bytes` in a new file `relative` below the recovered folder's folder of this sweep, flushed;
  // its path, or nullopt when it cannot be kept.
  std::optional<fs::path> keep(const fs::path& relative, std::string_view bytes) {
    if (recovered_.empty() || relative.empty()) return std::nullopt;
    UniqueFd folder = open_folder();
    if (!folder) return std::nullopt;
    const fs::path parent = relative.parent_path();
    UniqueFd into = open_below(folder.get(), parent, true);
    if (!into) return std::nullopt;
    const std::string name = relative.filename().string();
    for (int attempt = 1; attempt < 100; ++attempt) {
      const std::string file = attempt == 1 ? name : fmt::format("{}-{}", name, attempt);
      UniqueFd out(::openat(into.get(), file.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!out) {
        if (errno == EEXIST) continue;
        return std::nullopt;
      }
      if (!write_descriptor(out.get(), bytes) || ::fsync(out.get()) != 0) {
        (void)::unlinkat(into.get(), file.c_str(), 0);
        return std::nullopt;
      }
      (void)::fsync(into.get());
      return recovered_ / time_ / parent / file;
    }
    return std::nullopt;
  }

 private:
  // The recovered folder's folder of this sweep, made when first needed.
  UniqueFd open_folder() {
    if (time_.empty()) time_ = time_name();
    std::error_code error;
    const fs::path below = recovered_.lexically_relative(scope_.root);
    UniqueFd recovered;
    if (!scope_.root.empty() && !below.empty() && *below.begin() != "..") {
      // Inside the workspace: no link on the way takes the bytes elsewhere.
      const UniqueFd root(::open(scope_.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!root) return {};
      recovered = open_below(root.get(), below, true);
    } else {
      fs::create_directories(recovered_, error);
      recovered = UniqueFd(::open(recovered_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!recovered) return {};
    return open_below(recovered.get(), time_, true);
  }

  const SweepScope& scope_;
  fs::path recovered_;
  std::string time_;
};

enum class Outcome {
  Removed,   // done with: the record goes
  Left,      // refused, or to be tried again: the record stays
  Deferred,  // its file holds a later write: undone once no other record of it can go first
};

struct Target {
  UniqueFd file;   // open for reading and writing; invalid when nothing fits there
  int error = 0;   // why not
  fs::path path;   // for messages and the recovered folder
  fs::path below;  // the path the kept bytes get below the recovered folder's time folder
  FileWriteLock lock;
};

// A sweep of one folder.
class FolderSweep {
 public:
  FolderSweep(const fs::path& folder, bool beside, const SweepScope& scope)
      : folder_(folder), beside_(beside), scope_(scope), keeper_(scope) {}

  SweptScratch run();

 private:
  struct Found {
    std::string name;
    UniqueFd fd;
    struct stat info {};
  };

  Outcome undo(Found& found);
  Outcome keep_damaged(Found& found, std::string_view bytes);
  Outcome put_back(const Record& record, Target& target);
  std::optional<Target> open_target(const Found& found, const Record& record);
  fs::path below_root(const fs::path& file) const;

  fs::path folder_;
  bool beside_;
  const SweepScope& scope_;
  Keeper keeper_;
  UniqueFd dir_;
  SweptScratch swept_;
  bool last_pass_ = false;  // a record whose file holds a later write keeps its bytes aside
};

fs::path FolderSweep::below_root(const fs::path& file) const {
  if (!scope_.root.empty()) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(scope_.root, error);
    const fs::path below = file.lexically_relative(error ? scope_.root : root);
    if (!below.empty() && *below.begin() != "..") return below;
  }
  return file.filename();
}

// The record's file, when the record may name it: nullopt for a record refused, a Target without
// a file when none is there to put back.
std::optional<Target> FolderSweep::open_target(const Found& found, const Record& record) {
  Target target;
  int folder = dir_.get();
  std::string name;
  UniqueFd walked;
  if (beside_) {
    if (!plain_name(record.file)) return std::nullopt;
    name = record.file;
    target.path = folder_ / name;
  } else {
    // Only a file below the workspace being opened, reached from it without a link.
    if (scope_.root.empty()) return std::nullopt;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(scope_.root, error);
    const fs::path file(record.file);
    if (error || !file.is_absolute() || file.lexically_normal() != file) return std::nullopt;
    const fs::path below = file.lexically_relative(root);
    if (below.empty() || *below.begin() == ".." || *below.begin() == "." ||
        !plain_name(below.filename().string())) {
      return std::nullopt;
    }
    const UniqueFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root_fd) return std::nullopt;
    walked = open_below(root_fd.get(), below.parent_path(), false);
    if (!walked) {
      if (errno == ELOOP || errno == ENOTDIR) return std::nullopt;
      target.error = errno;
      target.path = file;
      target.below = below;
      return target;
    }
    folder = walked.get();
    name = below.filename().string();
    target.path = file;
  }
  target.below = below_root(target.path);
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    target.error = errno;
    return target;
  }
  if (S_ISLNK(info.st_mode)) return std::nullopt;  // never followed
  // Another user's record is used only for that user's own file.
  if (found.info.st_uid != ::geteuid() && found.info.st_uid != info.st_uid) return std::nullopt;
  const std::uint64_t device =
      record.device.value_or(static_cast<std::uint64_t>(found.info.st_dev));
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_ino) != record.inode ||
      static_cast<std::uint64_t>(info.st_dev) != device) {
    target.error = ENOENT;  // another file at the name now: nothing of the write is in it
    return target;
  }
  target.lock = lock_file_for_write_at(folder, name);
  target.file =
      UniqueFd(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!target.file) {
    target.error = errno;
    return target;
  }
  struct stat opened {};
  if (::fstat(target.file.get(), &opened) != 0 || opened.st_ino != info.st_ino ||
      opened.st_dev != info.st_dev) {
    target.file.reset();
    target.error = ENOENT;
  }
  return target;
}

Outcome FolderSweep::keep_damaged(Found& found, std::string_view bytes) {
  const std::string kept_name =
      "cut-save-" + found.name.substr(std::min(found.name.size(), kWriterScratchPrefix.size()));
  const std::optional<fs::path> kept = keeper_.keep(kept_name, bytes);
  if (!kept) {
    spdlog::warn("a damaged record of a cut save stays at {}", (folder_ / found.name).string());
    return Outcome::Left;
  }
  swept_.damaged.push_back({folder_ / found.name, *kept});
  return Outcome::Removed;
}

Outcome FolderSweep::put_back(const Record& record, Target& target) {
  auto now = read_descriptor(target.file.get(), std::numeric_limits<std::uint64_t>::max());
  if (!now) return Outcome::Left;
  if (*now == record.old) return Outcome::Removed;
  const bool whole = record.old_size.has_value();
  if (whole ? *now == record.new_bytes
            : now->size() == record.new_size && fnv1a64(*now) == record.new_hash) {
    return Outcome::Removed;
  }
  if (whole && left_by_cut_write(*now, record.old, record.new_bytes)) {
    // What the put-back replaces is kept first.
    if (!keeper_.keep(target.below.string() + ".cut", *now)) return Outcome::Left;
    if (!write_back(target.file.get(), record.old)) return Outcome::Left;
    swept_.put_back.push_back(target.path);
    return Outcome::Removed;
  }
  // Another record of the file may have to go first (it is newer, though its time does not say).
  if (!last_pass_) return Outcome::Deferred;
  // A later write (or a record that cannot tell): the file stays as it is.
  const std::optional<fs::path> kept = keeper_.keep(target.below, record.old);
  if (!kept) return Outcome::Left;
  swept_.kept.push_back({target.path, *kept});
  return Outcome::Removed;
}

Outcome FolderSweep::undo(Found& found) {
  if (::lseek(found.fd.get(), 0, SEEK_SET) != 0) return Outcome::Left;
  auto bytes = read_descriptor(found.fd.get(), kMaxHead);
  if (!bytes) return Outcome::Left;
  // Something else under a record's name (no record, nor one cut inside its first line) is left
  // as it is, and never read further.
  const bool cut_in_magic = bytes->size() < kMagic.size() && kMagic.starts_with(*bytes);
  if (!bytes->starts_with(kMagic) && !cut_in_magic) {
    spdlog::warn("{} is no record of a cut save; left as it is", (folder_ / found.name).string());
    return Outcome::Left;
  }
  auto rest = read_descriptor(found.fd.get(), std::numeric_limits<std::uint64_t>::max());
  if (!rest) return Outcome::Left;
  *bytes += *rest;
  const std::optional<Record> record = parse_record(*bytes);
  if (!record) return keep_damaged(found, *bytes);
  std::optional<Target> target = open_target(found, *record);
  if (!target) {
    spdlog::warn("refusing the record {}: it names no file it may stand for",
                 (folder_ / found.name).string());
    return Outcome::Left;
  }
  if (!target->file) {
    if (target->error != ENOENT && target->error != ENOTDIR) {
      // A file this user may not write waits for its own writer.
      spdlog::warn("could not put back the text of {} from {}", target->path.string(),
                   (folder_ / found.name).string());
      return Outcome::Left;
    }
    // Gone under its name, or another file there now: the old bytes are kept.
    const std::optional<fs::path> kept = keeper_.keep(target->below, record->old);
    if (!kept) return Outcome::Left;
    swept_.kept.push_back({target->path, *kept});
    return Outcome::Removed;
  }
  return put_back(*record, *target);
}

SweptScratch FolderSweep::run() {
  dir_ = UniqueFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_) return {};
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (is_writer_scratch_name(name)) names.push_back(std::move(name));
  }
  std::vector<Found> records;
  for (std::string& name : names) {
    const std::optional<ScratchName> scratch = parse_writer_scratch_name(name);
    if (!scratch || scratch_writer_runs(*scratch)) continue;
    Found found{std::move(name), {}, {}};
    found.fd = UniqueFd(
        ::openat(dir_.get(), found.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!found.fd || ::fstat(found.fd.get(), &found.info) != 0 || !S_ISREG(found.info.st_mode)) {
      continue;
    }
    // Held by a live writer this process cannot see by its id.
    if (::flock(found.fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    if (scratch->kind == ScratchKind::Kept) {
      records.push_back(std::move(found));
    } else if (::unlinkat(dir_.get(), found.name.c_str(), 0) == 0) {
      ++swept_.removed;
    }
  }
  // Newest first: a later cut write's old bytes are what the earlier one left.
  std::sort(records.begin(), records.end(), [](const Found& a, const Found& b) {
    const auto time = [](const Found& f) {
      return std::pair(f.info.st_mtim.tv_sec, f.info.st_mtim.tv_nsec);
    };
    return time(a) > time(b);
  });
  // Then every record that can be undone, until none can; the rest keep their bytes aside.
  std::vector<Found*> pending;
  for (Found& found : records) pending.push_back(&found);
  for (bool undone = true; !pending.empty();) {
    last_pass_ = !undone;
    undone = false;
    std::vector<Found*> deferred;
    for (Found* found : pending) {
      const Outcome outcome = undo(*found);
      if (outcome == Outcome::Deferred) {
        deferred.push_back(found);
        continue;
      }
      undone = undone || outcome == Outcome::Removed;
      if (outcome == Outcome::Removed && ::unlinkat(dir_.get(), found->name.c_str(), 0) == 0) {
        ++swept_.removed;
      }
    }
    if (last_pass_) break;
    pending = std::move(deferred);
  }
  if (swept_.removed > 0) (void)::fsync(dir_.get());
  return std::move(swept_);
}

SweptScratch sweep(const fs::path& folder, bool beside, const SweepScope& scope) {
  return FolderSweep(folder, beside, scope).run();
}

}  // namespace

void set_kept_bytes_folder(fs::path folder) {
  const std::lock_guard lock(g_folder_mutex);
  folder_setting() = std::move(folder);
}

fs::path kept_bytes_folder() {
  const std::lock_guard lock(g_folder_mutex);
  return folder_setting();
}

Result<KeptBytes> keep_old_bytes(int folder, const std::string& name, const struct stat& info,
                                 std::string_view old, std::string_view new_bytes) {
  Written beside = write_record(folder, name, info, old, new_bytes);
  if (beside.kept) return std::move(*beside.kept);
  const fs::path elsewhere = kept_bytes_folder();
  const bool refused = beside.error == EACCES || beside.error == EPERM || beside.error == EROFS;
  if (!refused || elsewhere.empty()) return fail(beside.text);
  const std::optional<fs::path> own_folder = folder_path(folder);
  if (!own_folder) return fail(beside.text);
  std::error_code made;
  fs::create_directories(elsewhere, made);
  const UniqueFd into(::open(elsewhere.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!into) return fail(io_error_text(errno));
  Written kept = write_record(into.get(), (*own_folder / name).string(), info, old, new_bytes);
  if (!kept.kept) return fail(kept.text);
  return std::move(*kept.kept);
}

void drop_kept_bytes(KeptBytes& kept) {
  if (!kept.folder) return;
  (void)::unlinkat(kept.folder.get(), kept.name.c_str(), 0);
  (void)::fsync(kept.folder.get());
  kept.record.reset();
  kept.folder.reset();
}

SweptScratch sweep_writer_scratch(const fs::path& folder, const SweepScope& scope) {
  return sweep(folder, true, scope);
}

SweptScratch sweep_kept_bytes_folder(const SweepScope& scope) {
  const fs::path folder = kept_bytes_folder();
  if (folder.empty()) return {};
  return sweep(folder, false, scope);
}

void add_swept(SweptScratch& into, SweptScratch more) {
  into.removed += more.removed;
  for (fs::path& file : more.put_back) into.put_back.push_back(std::move(file));
  for (KeptByteFile& kept : more.kept) into.kept.push_back(std::move(kept));
  for (KeptByteFile& damaged : more.damaged) into.damaged.push_back(std::move(damaged));
}

SweptScratch put_back_before_open(const fs::path& file, const SweepScope& scope) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(file, error);
  const fs::path& target = error ? file : real;
  SweptScratch swept = sweep_writer_scratch(target.parent_path(), scope);
  add_swept(swept, sweep_kept_bytes_folder(scope));
  return swept;
}

}  // namespace vy
