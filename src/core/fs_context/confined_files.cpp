#include "core/fs_context/confined_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <span>

#include "core/support/file_replace.h"
#include "core/support/file_text.h"

namespace vy {
namespace {

constexpr const char* kThroughLink = "path goes through a symbolic link";
constexpr const char* kNotRegular = "not a regular file";

std::atomic<bool> g_walk_only{false};
std::atomic<bool> g_openat2_missing{false};

Error os_error(int error) {
  return Error(io_error_text(error));
}

// The error of a failed step of the walk: a link where there is one, else the system's text.
Error step_error(int dir, const std::string& name, int error) {
  if (error == ELOOP || error == ENOTDIR) {
    struct stat info {};
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      return Error(kThroughLink);
    }
  }
  return os_error(error);
}

// openat2 confined below `dir`; -1 with errno (ENOSYS where the kernel lacks it).
int openat2_beneath(int dir, const std::string& path, int flags, mode_t mode) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = -1;
  // EAGAIN: a concurrent rename raced the lookup; the kernel asks for a retry.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = ::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != EAGAIN && errno != EINTR)) break;
  }
  return static_cast<int>(fd);
#else
  (void)dir, (void)path, (void)flags, (void)mode;
  errno = ENOSYS;
  return -1;
#endif
}

// Opens the path made of `names` below the folder `root` with `flags` on its last name; no link on
// the way is followed. An empty list opens the root itself.
Result<UniqueFd> open_names(int root, std::span<const std::string> names, int flags,
                            mode_t mode = 0) {
  flags |= O_CLOEXEC;
  if (names.empty()) {
    UniqueFd self(::openat(root, ".", flags, mode));
    if (!self) return fail(os_error(errno));
    return self;
  }
  if (!g_walk_only.load(std::memory_order_relaxed) &&
      !g_openat2_missing.load(std::memory_order_relaxed)) {
    std::string joined;
    for (const std::string& name : names) {
      if (!joined.empty()) joined += '/';
      joined += name;
    }
    UniqueFd fd(openat2_beneath(root, joined, flags, mode));
    if (fd) return fd;
    const int error = errno;
    if (error == ENOSYS) {
      g_openat2_missing.store(true, std::memory_order_relaxed);
    } else if (error != EPERM) {  // EPERM: a seccomp filter refuses the call; walk instead
      return fail(error == ELOOP || error == EXDEV ? Error(kThroughLink) : os_error(error));
    }
  }
  UniqueFd folder;
  int current = root;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    UniqueFd next(
        ::openat(current, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(step_error(current, names[i], errno));
    folder = std::move(next);
    current = folder.get();
  }
  UniqueFd last(::openat(current, names.back().c_str(), flags | O_NOFOLLOW, mode));
  if (!last) return fail(step_error(current, names.back(), errno));
  return last;
}

Result<UniqueFd> open_root(const std::filesystem::path& root) {
  UniqueFd fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(os_error(errno));
  return fd;
}

// Creates and opens each of `names` below `root` in turn; the last folder comes back readable (so
// it can be synced).
Result<UniqueFd> make_folders(int root, std::span<const std::string> names) {
  UniqueFd folder;
  int current = root;
  for (const std::string& name : names) {
    if (::mkdirat(current, name.c_str(), 0777) != 0 && errno != EEXIST) {
      return fail(os_error(errno));
    }
    UniqueFd next(::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return fail(step_error(current, name, errno));
    folder = std::move(next);
    current = folder.get();
  }
  UniqueFd readable(::openat(current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!readable) return fail(os_error(errno));
  return readable;
}

// The names of a relative path; none for one of only separators and dots.
Result<std::vector<std::string>> split_relative_names(std::string_view relative) {
  if (relative.find('\0') != std::string_view::npos) return fail("path contains a NUL byte");
  const bool drive =
      relative.size() >= 2 && relative[1] == ':' &&
      ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z'));
  if ((!relative.empty() && (relative[0] == '/' || relative[0] == '\\')) || drive) {
    return fail("path is not relative to the workspace");
  }
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view name = relative.substr(start, end - start);
    if (name == "..") return fail("path leaves the workspace");
    if (!name.empty() && name != ".") names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

}  // namespace

void set_confined_walk_only(bool walk_only) {
  g_walk_only.store(walk_only, std::memory_order_relaxed);
}

Result<std::vector<std::string>> confined_names(std::string_view relative) {
  auto names = split_relative_names(relative);
  if (names && names->empty()) return fail("path is empty");
  return names;
}

Result<UniqueFd> open_confined_for_reading(const std::filesystem::path& root,
                                           std::string_view relative) {
  auto names = confined_names(relative);
  if (!names) return fail(names.error());
  auto root_fd = open_root(root);
  if (!root_fd) return fail(root_fd.error());
  // O_NONBLOCK: a FIFO must not hold the open until a writer comes; it is refused below anyway.
  auto fd = open_names(root_fd->get(), *names, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) return fd;
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return fail(os_error(errno));
  if (!S_ISREG(info.st_mode)) return fail(kNotRegular);
  return fd;
}

Status make_confined_folders(const std::filesystem::path& root, std::string_view relative) {
  auto names = confined_names(relative);
  if (!names) return fail(names.error());
  auto root_fd = open_root(root);
  if (!root_fd) return fail(root_fd.error());
  auto made = make_folders(root_fd->get(), *names);
  if (!made) return fail(made.error());
  return ok();
}

Result<UniqueFd> open_confined_folder(const std::filesystem::path& root, std::string_view relative,
                                      bool create) {
  auto names = split_relative_names(relative);
  if (!names) return fail(names.error());
  auto root_fd = open_root(root);
  if (!root_fd) return fail(root_fd.error());
  if (create) return make_folders(root_fd->get(), *names);
  return open_names(root_fd->get(), *names, O_RDONLY | O_DIRECTORY);
}

Status create_confined_file_at(int folder, std::string_view name, std::string_view bytes,
                               const struct stat* replaces) {
  const std::string file(name);
  if (file.empty() || file == "." || file == ".." ||
      file.find_first_of("/\\") != std::string::npos || file.find('\0') != std::string::npos) {
    return fail("not a single file name");
  }
  UniqueFd out(::openat(folder, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        replaces != nullptr ? 0600 : 0666));
  if (!out) return fail(os_error(errno));
  Status written = replaces != nullptr ? take_mode_and_owner(out.get(), *replaces) : ok();
  if (written) written = write_descriptor(out.get(), bytes);
  if (written && ::fsync(out.get()) != 0) written = fail(os_error(errno));
  const int closed = out.close();
  if (written && closed != 0) written = fail(os_error(closed));
  if (!written) (void)::unlinkat(folder, file.c_str(), 0);
  return written;
}

Status write_confined_file(const std::filesystem::path& root, std::string_view relative,
                           std::string_view bytes, ConfinedWrite options) {
  auto names = confined_names(relative);
  if (!names) return fail(names.error());
  auto root_fd = open_root(root);
  if (!root_fd) return fail(root_fd.error());
  const std::span<const std::string> parents(names->data(), names->size() - 1);
  const std::string& name = names->back();
  auto parent = options.create_parents
                    ? make_folders(root_fd->get(), parents)
                    : open_names(root_fd->get(), parents, O_RDONLY | O_DIRECTORY);
  if (!parent) return fail(parent.error());
  struct stat existing {};
  if (::fstatat(parent->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(existing.st_mode)) return fail(kThroughLink);
  } else if (errno != ENOENT) {
    return fail(os_error(errno));
  }
  // The folder is held open: its entry is replaced where the confined walk found it. A name of
  // the file elsewhere may lie outside the root, so it keeps the old bytes.
  auto written = replace_file_at(parent->get(), name, bytes, OtherNames::Detached);
  if (!written) return fail(written.error());
  return ok();
}

}  // namespace vy
