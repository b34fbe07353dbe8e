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

#include "core/support/file_text.h"
#include "core/support/fnv1a.h"
#include "core/support/writer_scratch.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMagic = "ostrel kept bytes\n";

std::mutex g_folder_mutex;
fs::path& folder_setting() {
  static fs::path folder;
  return folder;
}

// The record's head: which file, its inode, and the new bytes' size and hash; the old bytes follow.
std::string record_head(std::string_view file, ino_t inode, std::string_view new_bytes) {
  return fmt::format("{}file {}\n{}\ninode {}\nnew {} {:016x}\n\n", kMagic, file.size(), file,
                     static_cast<std::uint64_t>(inode), new_bytes.size(), fnv1a64(new_bytes));
}

struct Record {
  std::string file;
  std::uint64_t inode = 0;
  std::uint64_t new_size = 0;
  std::uint64_t new_hash = 0;
  std::string_view old;  // into the record's bytes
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

std::optional<Record> parse_record(std::string_view bytes) {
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
  if (!take_number(bytes, "inode ", record.inode, '\n') ||
      !take_number(bytes, "new ", record.new_size, ' ') ||
      !take_number(bytes, "", record.new_hash, '\n', 16) || !bytes.starts_with('\n')) {
    return std::nullopt;
  }
  record.old = bytes.substr(1);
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
Written write_record(int into, std::string_view file, ino_t inode, std::string_view old,
                     std::string_view new_bytes) {
  std::optional<CreatedScratch> created = create_writer_temporary(into, 0600);
  if (!created) return failure(errno);
  const std::string& temporary = created->name;
  UniqueFd& fd = created->fd;
  const auto failed = [&](Written why) {
    (void)::unlinkat(into, temporary.c_str(), 0);
    return why;
  };
  Status written = write_descriptor(fd.get(), record_head(file, inode, new_bytes));
  if (written) written = write_descriptor(fd.get(), old);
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

enum class PutBack { Nothing, PutBack, Failed };

// What the record asks for its file, opened by `open_file`.
template <typename OpenFile>
PutBack put_back(const Record& record, OpenFile open_file) {
  UniqueFd file(open_file(record.file));
  if (!file) {
    // Gone since; anything else (a file this user may not write) waits for its own writer.
    return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? PutBack::Nothing
                                                                 : PutBack::Failed;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_ino) != record.inode) {
    return PutBack::Nothing;  // replaced whole since: nothing of the write is in it
  }
  auto now = read_descriptor(file.get(), std::numeric_limits<std::uint64_t>::max());
  if (!now) return PutBack::Failed;
  if (*now == record.old) return PutBack::Nothing;
  if (now->size() == record.new_size && fnv1a64(*now) == record.new_hash) return PutBack::Nothing;
  return write_back(file.get(), record.old) ? PutBack::PutBack : PutBack::Failed;
}

// Sweeps `folder`; records name their file by its name in `folder` (beside) or by its whole path.
SweptScratch sweep(const fs::path& folder, bool beside) {
  SweptScratch swept;
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return swept;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (is_writer_scratch_name(name)) names.push_back(std::move(name));
  }
  for (const std::string& name : names) {
    const std::optional<ScratchName> scratch = parse_writer_scratch_name(name);
    if (!scratch || scratch_writer_runs(*scratch)) continue;
    UniqueFd fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Held by a live writer this process cannot see by its id.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
    if (scratch->kind == ScratchKind::Kept) {
      auto bytes = read_descriptor(fd.get(), std::numeric_limits<std::uint64_t>::max());
      if (!bytes) continue;
      const std::optional<Record> record = parse_record(*bytes);
      if (record) {
        const fs::path file = beside ? folder / record->file : fs::path(record->file);
        const PutBack done = put_back(*record, [&](const std::string& target) {
          constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
          return beside ? ::openat(dir.get(), target.c_str(), kFlags)
                        : ::open(target.c_str(), kFlags);
        });
        if (done == PutBack::Failed) {
          spdlog::warn("could not put back the text of {} from {}", file.string(),
                       (folder / name).string());
          continue;  // kept for the next try
        }
        if (done == PutBack::PutBack) swept.put_back.push_back(file);
      } else {
        spdlog::warn("removing unreadable kept bytes {}", (folder / name).string());
      }
    }
    if (::unlinkat(dir.get(), name.c_str(), 0) == 0) ++swept.removed;
  }
  if (swept.removed > 0) (void)::fsync(dir.get());
  return swept;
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

Result<KeptBytes> keep_old_bytes(int folder, const std::string& name, ino_t inode,
                                 std::string_view old, std::string_view new_bytes) {
  Written beside = write_record(folder, name, inode, old, new_bytes);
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
  Written kept = write_record(into.get(), (*own_folder / name).string(), inode, old, new_bytes);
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

SweptScratch sweep_writer_scratch(const fs::path& folder) {
  return sweep(folder, true);
}

SweptScratch sweep_kept_bytes_folder() {
  const fs::path folder = kept_bytes_folder();
  if (folder.empty()) return {};
  return sweep(folder, false);
}

void add_swept(SweptScratch& into, SweptScratch more) {
  into.removed += more.removed;
  for (fs::path& file : more.put_back) into.put_back.push_back(std::move(file));
}

bool put_back_before_open(const fs::path& file) {
  std::error_code error;
  const fs::path real = fs::weakly_canonical(file, error);
  const fs::path& target = error ? file : real;
  SweptScratch swept = sweep_writer_scratch(target.parent_path());
  add_swept(swept, sweep_kept_bytes_folder());
  return std::ranges::any_of(swept.put_back, [&](const fs::path& put) {
    std::error_code same_error;
    return fs::equivalent(put, target, same_error);
  });
}

}  // namespace vy
