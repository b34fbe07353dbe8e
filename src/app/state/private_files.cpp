#include "app/state/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>

namespace vy::app {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the error close() gives (deferred write errors surface here).
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

Status make_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), kFolderMode) == 0) return ok();
  int error = errno;
  if (error == EEXIST) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return ok();
    return fail(io_error_text(EEXIST));
  }
  if (error == ENOENT) {
    std::filesystem::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return fail(io_error_text(error));
    if (Status made = make_folder(parent); !made) return made;
    if (::mkdir(folder.c_str(), kFolderMode) == 0 || errno == EEXIST) return ok();
    return fail(io_error_text(errno));
  }
  return fail(io_error_text(error));
}

}  // namespace

Status create_private_folders(const std::filesystem::path& folder) {
  if (Status made = make_folder(folder); !made) return made;
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && info.st_uid == ::geteuid() &&
      (info.st_mode & 07777) != kFolderMode) {
    if (::chmod(folder.c_str(), kFolderMode) != 0) {
      spdlog::warn("could not make the state folder private: {}", io_error_text(errno));
    }
  }
  return ok();
}

Status write_private_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode));
  if (fd.get() < 0) return fail(io_error_text(errno));
  // The creation mode is filtered by the umask and ignored for an existing file; set it exactly.
  if (::fchmod(fd.get(), kFileMode) != 0) return fail(io_error_text(errno));
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    written += static_cast<size_t>(put);
  }
  if (::fsync(fd.get()) != 0) return fail(io_error_text(errno));
  if (int error = fd.close(); error != 0) return fail(io_error_text(error));
  return ok();
}

Status copy_private_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto bytes = read_whole_file(from);
  if (!bytes) return fail(bytes.error());
  return write_private_file_synced(to, *bytes);
}

void sync_folder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
    spdlog::warn("could not sync the state folder: {}", io_error_text(errno));
  }
}

}  // namespace vy::app
