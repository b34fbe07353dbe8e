/*
 * Reads a whole regular file into a string, checking the type on the open descriptor so that the
 * file checked is the file read. The reported size only sets the first buffer; end of file decides
 * the length.
 */
#include "core/fs_context/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vy {

Result<std::string> read_regular_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first because close may overwrite errno.
    int error = errno;
    ::close(fd);
    return fail(std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail("not a regular file");
  }
  std::string bytes;
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t used = 0;
  for (;;) {
    // Room is needed even at the expected size, since a zero-length read would look like end of
    // file.
    if (used == bytes.size()) bytes.resize(bytes.size() + 16384);  // the file grew meanwhile
    ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n > 0) {
      used += static_cast<size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int error = errno;
      ::close(fd);
      return fail(std::strerror(error));
    }
  }
  ::close(fd);
  bytes.resize(used);
  return bytes;
}

}  // namespace vy
