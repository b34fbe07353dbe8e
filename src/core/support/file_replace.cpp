#include "core/support/file_replace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/support/file_text.h"
#include "core/support/file_write_lock.h"
#include "core/support/kept_bytes.h"
#include "core/support/unique_fd.h"
#include "core/support/writer_scratch.h"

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

// 0, or the error number giving `fd` the mode and owner of `original` failed with. `owner_kept`,
// when given, tells whether the owner and group are the original's now.
int mode_and_owner_error(int fd, const struct stat& original, bool* owner_kept = nullptr) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return errno;
  if (now.st_uid != original.st_uid || now.st_gid != original.st_gid) {
    // Another owner only for a privileged process; the group wherever the process is a member.
    if (::fchown(fd, original.st_uid, original.st_gid) != 0) {
      (void)::fchown(fd, static_cast<uid_t>(-1), original.st_gid);
    }
    if (::fstat(fd, &now) != 0) return errno;
  }
  if (owner_kept != nullptr) {
    *owner_kept = now.st_uid == original.st_uid && now.st_gid == original.st_gid;
  }
  mode_t mode = original.st_mode & 07777;
  if (now.st_uid != original.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.st_gid != original.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  if ((now.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) return errno;
  return 0;
}

// What a rename did: the file's new stamp or why it failed; nothing when a rename cannot keep the
// file what it is, and it is to be written in place instead.
using Renamed = std::optional<Result<DiskStamp>>;

Renamed not_renamed(Error error) {
  return Result<DiskStamp>(fail(std::move(error)));
}

// Errors of making a file beside another, or of renaming over it, that say the rename is not the
// way for this file (a folder the user cannot write, a mount point, a sticky folder), while
// writing the file itself may still be allowed.
bool rename_refused(int error) {
  return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV;
}

// `old` is the file replaced (nullptr for a new one); with `in_place_allowed`, a refusal of the
// rename, or an owner or group the new file cannot be given, answers nothing.
Renamed replace_by_rename(int folder, const std::string& name, std::string_view bytes,
                          const struct stat* old, bool in_place_allowed) {
  if (const int error = hooked(ReplaceStep::CreateTemporary); error != 0) {
    return not_renamed(os_error(error));
  }
  auto temporary = create_writer_temporary(folder, 0666);
  if (!temporary) {
    const int create_error = errno;
    if (in_place_allowed && old != nullptr && rename_refused(create_error)) return std::nullopt;
    return not_renamed(os_error(create_error));
  }
  UniqueFd& out = temporary->fd;
  const auto drop = [&] {
    out.reset();
    (void)::unlinkat(folder, temporary->name.c_str(), 0);
  };
  auto failed = [&](Error error) -> Renamed {
    drop();
    return not_renamed(std::move(error));
  };
  if (old != nullptr) {
    bool owner_kept = true;
    int error = hooked(ReplaceStep::KeepOwnerAndMode);
    if (error == 0) error = mode_and_owner_error(out.get(), *old, &owner_kept);
    if (error != 0) return failed(os_error(error));
    if (!owner_kept && in_place_allowed) {
      drop();
      return std::nullopt;
    }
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
  if (renamed != 0) {
    drop();
    if (in_place_allowed && old != nullptr && rename_refused(renamed)) return std::nullopt;
    return not_renamed(os_error(renamed));
  }
  // The file is replaced; flushing the folder only makes the rename last through a crash.
  (void)run_step(ReplaceStep::FlushFolder, [&] { return ::fsync(folder) == 0; });
  return Result<DiskStamp>(disk_stamp_of(written));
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

// The file written where it is, its old bytes kept (kept_bytes.h) until the new ones are flushed:
// a failure on the way, or the next start after a kill, writes them back.
Result<DiskStamp> replace_in_place(int folder, const std::string& name, std::string_view bytes) {
  const std::lock_guard turn(g_in_place);
  UniqueFd file(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return fail(os_error(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return fail(os_error(errno));
  if (!S_ISREG(info.st_mode)) return fail(kNotRegular);
  auto old = read_descriptor(file.get(), std::numeric_limits<std::uint64_t>::max());
  if (!old) return fail(old.error());
  if (const int error = hooked(ReplaceStep::CopyOldBytes); error != 0) {
    return fail(os_error(error));
  }
  auto kept = keep_old_bytes(folder, name, info, *old, bytes);
  if (!kept) return fail(kept.error());

  // Room for the new bytes first, where the file system can say: a full disk then fails before
  // the old text is touched.
  if (bytes.size() > old->size() &&
      ::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    const int error = errno;
    drop_kept_bytes(*kept);
    return fail(os_error(error));
  }
  if (Status written = write_in_place(file.get(), bytes, true); !written) {
    if (!write_in_place(file.get(), *old, false)) {
      return fail(written.error().message() + "; the earlier text is kept in " + kept->name);
    }
    drop_kept_bytes(*kept);
    return fail(written.error());
  }
  struct stat after {};
  if (::fstat(file.get(), &after) != 0) return fail(os_error(errno));
  if (hooked(ReplaceStep::RemoveCopy) == 0) drop_kept_bytes(*kept);
  return disk_stamp_of(after);
}

// The user may not write the file: none of its write bits is set (a file made read-only, which
// even a privileged process leaves alone), or the process is not among those it lets write.
int write_refusal(int folder, const std::string& name, const struct stat& existing) {
  if ((existing.st_mode & 0222) == 0) return EACCES;
  if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return errno;
  return 0;
}

// A new file renamed over this one would not be the same file to the user: the folder refuses new
// files, the file is a mount point, or the process cannot give a new file its owner and group.
bool rename_cannot_keep(int folder, const std::string& name, const struct stat& existing) {
  if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0) return true;
  struct stat folder_info {};
  if (::fstat(folder, &folder_info) == 0 && folder_info.st_dev != existing.st_dev) return true;
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx extended {};
  if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &extended) == 0 &&
      (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
      (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return true;
  }
#else
  (void)name;
#endif
  if (::geteuid() == 0) return false;
  if (existing.st_uid != ::geteuid()) return true;
  if (existing.st_gid == ::getegid()) return false;
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  const int got = ::getgroups(count, groups.data());
  return std::find(groups.begin(), groups.begin() + std::max(got, 0), existing.st_gid) ==
         groups.begin() + std::max(got, 0);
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
  // Held to the last byte: a writer in another process (or reaching the file by another name)
  // writes before or after this one, never between.
  const FileWriteLock lock = lock_file_for_write_at(folder, name);
  struct stat existing {};
  if (::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fail(os_error(errno));
    return *replace_by_rename(folder, name, bytes, nullptr, false);
  }
  if (!S_ISREG(existing.st_mode)) return fail(kNotRegular);
  if (const int refusal = write_refusal(folder, name, existing); refusal != 0) {
    return fail(os_error(refusal));
  }
  // A writer confined to a folder never writes in place a file that other names share.
  const bool in_place_allowed = existing.st_nlink == 1 || other_names == OtherNames::Kept;
  if (in_place_allowed && (existing.st_nlink > 1 || rename_cannot_keep(folder, name, existing))) {
    return replace_in_place(folder, name, bytes);
  }
  Renamed renamed = replace_by_rename(folder, name, bytes, &existing, in_place_allowed);
  if (renamed) return std::move(*renamed);
  return replace_in_place(folder, name, bytes);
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
