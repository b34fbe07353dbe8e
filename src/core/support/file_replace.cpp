#include "core/support/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "core/support/file_text.h"
#include "core/support/unique_fd.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotRegular = "not a regular file";
constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr int kMaxLinks = 40;  // the kernel's own limit for one path

std::atomic<ReplaceStepHook> g_hook{nullptr};
// Two writes in place at once would mix their bytes; they are rare, so one turn for all.
std::mutex g_in_place;

Error os_error(int error) {
  return Error(io_error_text(error));
}

// The hook's error for this step; 0 to go on.
int hooked(ReplaceStep step) {
  const ReplaceStepHook hook = g_hook.load(std::memory_order_relaxed);
  return hook == nullptr ? 0 : hook(step);
}

// 0, or the error number the step failed with: the hook's, else that of `call` (true on success).
template <typename Call>
int run_step(ReplaceStep step, Call&& call) {
  if (const int error = hooked(step); error != 0) return error;
  return std::forward<Call>(call)() ? 0 : errno;
}

std::uint64_t random_number() {
  thread_local std::mt19937_64 random{std::random_device{}()};
  return random();
}

struct Created {
  std::string name;
  UniqueFd fd;
};

// A new file beside the others in `folder`, under a free name made by `name_of` from a random
// number.
template <typename NameOf>
Result<Created> create_beside(int folder, NameOf name_of, mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = name_of(random_number());
    UniqueFd fd(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd) return Created{std::move(name), std::move(fd)};
    if (errno != EEXIST) return fail(os_error(errno));
  }
  return fail(os_error(EEXIST));
}

// Writes from the descriptor's offset, one step per chunk.
Status write_chunks(int fd, std::string_view bytes, std::optional<ReplaceStep> step) {
  do {
    const std::string_view chunk = bytes.substr(0, kChunk);
    if (const int error = step ? hooked(*step) : 0; error != 0) return fail(os_error(error));
    if (Status written = write_descriptor(fd, chunk); !written) return written;
    bytes.remove_prefix(chunk.size());
  } while (!bytes.empty());
  return ok();
}

// True when done; else errno says why.
// 0, or the error number giving `fd` the mode and owner of `original` failed with.
int mode_and_owner_error(int fd, const struct stat& original) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return errno;
  if (now.st_uid != original.st_uid || now.st_gid != original.st_gid) {
    // Another owner only for a privileged process; the group wherever the process is a member.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
      (void)::fchown(fd, static_cast<uid_t>(-1), original.st_gid);
    }
    if (::fstat(fd, &now) != 0) return errno;
  }
  mode_t mode = original.st_mode & 07777;
  if (now.st_uid != original.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.st_gid != original.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  if ((now.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return errno;
  return 0;
}

Result<DiskStamp> replace_by_rename(int folder, const std::string& name, std::string_view bytes,
                                    const struct stat* old) {
  if (const int error = hooked(ReplaceStep::CreateTemporary); error != 0) {
    return fail(os_error(error));
  }
  auto temporary = create_beside(
      folder, [](std::uint64_t n) { return fmt::format(".vy-write-{:016x}.tmp", n); }, 0666);
  if (!temporary) return fail(temporary.error());
  UniqueFd& out = temporary->fd;
  auto failed = [&](Error error) -> Result<DiskStamp> {
    out.reset();
    (void)::unlinkat(folder, temporary->name.c_str(), 0);
    return fail(std::move(error));
  };
  if (old != nullptr) {
    int error = hooked(ReplaceStep::KeepOwnerAndMode);
    if (error == 0) error = mode_and_owner_error(out.get(), *old);
    if (error != 0) return failed(os_error(error));
  }
  if (Status written = write_chunks(out.get(), bytes, ReplaceStep::Write); !written) {
    return failed(written.error());
  }
  if (const int error = run_step(ReplaceStep::Flush, [&] { return ::fsync(out.get()) == 0; });
      error != 0) {
    return failed(os_error(error));
  }
  struct stat written {};
  if (::fstat(out.get(), &written) != 0) return failed(os_error(errno));
  if (const int error = out.close(); error != 0) return failed(os_error(error));
  const int renamed = run_step(ReplaceStep::Rename, [&] {
    return ::renameat(folder, temporary->name.c_str(), folder, name.c_str()) == 0;
  });
  if (renamed != 0) return failed(os_error(renamed));
  // The file is replaced; flushing the folder only makes the rename last through a crash.
  (void)run_step(ReplaceStep::FlushFolder, [&] { return ::fsync(folder) == 0; });
  return disk_stamp_of(written);
}

// The name of the old bytes' copy: the file's own name in it where it fits.
std::string copy_name(const std::string& name, std::uint64_t n) {
  std::string own = fmt::format(".{}.{:08x}.backup", name, n & 0xffffffffu);
  if (own.size() <= NAME_MAX) return own;
  return fmt::format(".vy-backup-{:016x}", n);
}

// The file's bytes become `bytes`: written from its start, cut to their length, flushed.
Status write_in_place(int fd, std::string_view bytes, bool with_steps) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return fail(os_error(errno));
  const auto step = [&](ReplaceStep s) { return with_steps ? std::optional(s) : std::nullopt; };
  if (Status written = write_chunks(fd, bytes, step(ReplaceStep::WriteInPlace)); !written) {
    return written;
  }
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return fail(os_error(errno));
  const int flushed = with_steps
                          ? run_step(ReplaceStep::FlushInPlace, [&] { return ::fsync(fd) == 0; })
                          : (::fsync(fd) == 0 ? 0 : errno);
  if (flushed != 0) return fail(os_error(flushed));
  return ok();
}

// The old bytes copied beside the file and flushed with the folder, so that they are still there
// after a crash part way through the write.
Result<std::string> copy_beside(int folder, const std::string& name, std::string_view old) {
  if (const int error = hooked(ReplaceStep::CopyOldBytes); error != 0) {
    return fail(os_error(error));
  }
  auto copy = create_beside(
      folder, [&](std::uint64_t n) { return copy_name(name, n); }, 0600);
  if (!copy) return fail(copy.error());
  Status kept = write_descriptor(copy->fd.get(), old);
  if (kept && ::fsync(copy->fd.get()) != 0) kept = fail(os_error(errno));
  if (const int closed = copy->fd.close(); kept && closed != 0) kept = fail(os_error(closed));
  if (!kept) {
    (void)::unlinkat(folder, copy->name.c_str(), 0);
    return fail(kept.error());
  }
  (void)::fsync(folder);
  return std::move(copy->name);
}

Result<DiskStamp> replace_in_place(int folder, const std::string& name, std::string_view bytes) {
  const std::lock_guard turn(g_in_place);
  UniqueFd file(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return fail(os_error(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(os_error(errno));
  if (!S_ISREG(info.st_mode)) return fail(kNotRegular);
  auto old = read_descriptor(file.get(), std::numeric_limits<std::uint64_t>::max());
  if (!old) return fail(old.error());
  auto copy = copy_beside(folder, name, *old);
  if (!copy) return fail(copy.error());
  const auto drop_copy = [&] { (void)::unlinkat(folder, copy->c_str(), 0); };

  // Room for the new bytes first, where the file system can say: a full disk then fails before
  // the old text is touched.
  if (bytes.size() > old->size() &&
      ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    const int error = errno;
    drop_copy();
    return fail(os_error(error));
  }
  if (Status written = write_in_place(file.get(), bytes, true); !written) {
    if (!write_in_place(file.get(), *old, false)) {
      return fail(written.error().message() + "; the earlier text is kept in " + *copy);
    }
    drop_copy();
    return fail(written.error());
  }
  struct stat after {};
  if (::fstat(file.get(), &after) != 0) return fail(os_error(errno));
  if (hooked(ReplaceStep::RemoveCopy) == 0) {
    drop_copy();
    (void)::fsync(folder);
  }
  return disk_stamp_of(after);
}

// Where a chain of symbolic links at `path` ends: the file to write (which may not exist yet).
Result<fs::path> link_target(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno == ENOENT) return current;  // created there (or the folder is missing: said then)
      return fail(os_error(errno));
    }
    if (!S_ISLNK(info.st_mode)) return current;
    std::error_code error;
    fs::path next = fs::read_symlink(current, error);
    if (error) return fail(os_error(error.value()));
    current = next.is_absolute() ? std::move(next) : current.parent_path() / next;
  }
  return fail(os_error(ELOOP));
}

}  // namespace

Status take_mode_and_owner(int fd, const struct stat& original) {
  if (const int error = mode_and_owner_error(fd, original); error != 0)
    return fail(os_error(error));
  return ok();
}

void set_replace_step_hook(ReplaceStepHook hook) {
  g_hook.store(hook, std::memory_order_relaxed);
}

Result<DiskStamp> replace_file_at(int folder, const std::string& name, std::string_view bytes,
                                  OtherNames other_names) {
  struct stat existing {};
  if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fail(os_error(errno));
    return replace_by_rename(folder, name, bytes, nullptr);
  }
  if (!S_ISREG(existing.st_mode)) return fail(kNotRegular);
  if (existing.st_nlink > 1 && other_names == OtherNames::Kept) {
    return replace_in_place(folder, name, bytes);
  }
  return replace_by_rename(folder, name, bytes, &existing);
}

Result<DiskStamp> replace_file(const fs::path& path, std::string_view bytes) {
  auto target = link_target(path);
  if (!target) return fail(target.error());
  const std::string name = target->filename().string();
  if (name.empty() || name == "." || name == "..") return fail(os_error(EISDIR));
  const fs::path parent = target->parent_path();
  const UniqueFd folder(
      ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return fail(os_error(errno));
  return replace_file_at(folder.get(), name, bytes);
}

}  // namespace vy
