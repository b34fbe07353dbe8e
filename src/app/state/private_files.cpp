#include "app/state/private_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <string>

#include "core/support/unique_fd.h"

namespace vy::app {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

Error not_a_folder(const std::filesystem::path& path, const struct stat& info) {
  return Error(path.string() + " is " + file_kind_text(info.st_mode) + ", not a folder");
}

Status make_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), kFolderMode) == 0) return ok();
  int error = errno;
  if (error == EEXIST) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return fail(io_error_text(errno));
    if (S_ISDIR(info.st_mode)) return ok();
    return fail(not_a_folder(folder, info));
  }
  if (error == ENOENT) {
    std::filesystem::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return fail(io_error_text(error));
    if (Status made = make_folder(parent); !made) return made;
    if (::mkdir(folder.c_str(), kFolderMode) == 0 || errno == EEXIST) return make_folder(folder);
    return fail(io_error_text(errno));
  }
  if (error == ENOTDIR) {
    // Some ancestor is not a folder: name the one in the way.
    for (std::filesystem::path up = folder.parent_path(); !up.empty() && up != up.parent_path();
         up = up.parent_path()) {
      struct stat info {};
      if (::stat(up.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) return fail(not_a_folder(up, info));
        break;
      }
    }
  }
  return fail(io_error_text(error));
}

// Whether this is the first time the folder could not be narrowed in this run: every save asks
// again, and a read-only mount refuses every time.
bool first_refusal(const std::filesystem::path& folder) {
  static std::mutex mutex;
  // Never destroyed: a save may still run while the process ends.
  static auto* refused = new std::set<std::string>;
  const std::lock_guard lock(mutex);
  return refused->insert(folder.string()).second;
}

}  // namespace

Status create_private_folders(const std::filesystem::path& folder) {
  if (Status made = make_folder(folder); !made) return made;
  // Only ever narrowed to the owner: a folder the user made read-only (0500) stays read-only.
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && info.st_uid == ::geteuid() &&
      (info.st_mode & 07777 & ~kFolderMode) != 0) {
    if (::chmod(folder.c_str(), info.st_mode & kFolderMode) != 0) {
      const int error = errno;
      if (first_refusal(folder)) {
        spdlog::warn("could not make the state folder private: {}", io_error_text(error));
      }
    }
  }
  return ok();
}

Status write_new_private_file(const std::filesystem::path& path, std::string_view bytes) {
  // A leftover of a save that was killed, or a link planted in its place: unlink removes the entry
  // itself, never what a link points to.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail(io_error_text(errno));
  UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!fd) return fail(io_error_text(errno));
  auto failed = [&](int error) -> Status {
    fd.reset();
    (void)::unlink(path.c_str());
    return fail(io_error_text(error));
  };
  // The creation mode is filtered by the umask; set it exactly.
  if (::fchmod(fd.get(), kFileMode) != 0) return failed(errno);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    written += static_cast<size_t>(put);
  }
  if (::fsync(fd.get()) != 0) return failed(errno);
  if (int error = fd.close(); error != 0) return failed(error);
  return ok();
}

Result<std::string> read_private_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return fail(io_error_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(io_error_text(errno));
  if (!S_ISREG(info.st_mode))
    return fail("not a regular file (" + file_kind_text(info.st_mode) + ")");
  auto too_large = [&](std::uint64_t size) {
    return fail("larger than " + std::to_string(max_bytes) + " bytes (" + std::to_string(size) +
                " bytes)");
  };
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (size > max_bytes) return too_large(size);
  // One byte more than allowed tells a file that grew since the fstat.
  auto bytes = read_descriptor(fd.get(), max_bytes < UINT64_MAX ? max_bytes + 1 : max_bytes);
  if (!bytes) return bytes;
  if (bytes->size() > max_bytes) return too_large(bytes->size());
  return bytes;
}

Result<std::filesystem::path> move_aside_as_unreadable(const std::filesystem::path& path) {
  const std::string base = path.string() + ".unreadable";
  for (unsigned n = 0;; ++n) {
    const std::filesystem::path backup = n == 0 ? base : base + "." + std::to_string(n);
    // RENAME_NOREPLACE: an earlier copy is never overwritten, even by a second instance at once.
    int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL) {
      // A file system without RENAME_NOREPLACE: look first (only another instance could race).
      struct stat taken {};
      if (::lstat(backup.c_str(), &taken) == 0) continue;
      moved = ::rename(path.c_str(), backup.c_str());
    }
    if (moved == 0) {
      struct stat info {};
      if (::lstat(backup.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          (info.st_mode & 07777) != kFileMode) {
        (void)::chmod(backup.c_str(), kFileMode);
      }
      return backup;
    }
    if (errno != EEXIST) return fail(io_error_text(errno));
  }
}

void sync_folder(const std::filesystem::path& folder) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd || ::fsync(fd.get()) != 0) {
    spdlog::warn("could not sync the state folder: {}", io_error_text(errno));
  }
}

}  // namespace vy::app
