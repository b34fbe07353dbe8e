#include "core/support/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace vy {

void UniqueFd::reset(int fd) noexcept {
  // Linux releases the descriptor even when close() fails (EINTR included): never retry.
  if (fd_ >= 0 && fd_ != fd) (void)::close(fd_);
  fd_ = fd;
}

int UniqueFd::close() noexcept {
  if (fd_ < 0) return 0;
  const int result = ::close(std::exchange(fd_, -1));
  return result == 0 ? 0 : errno;
}

}  // namespace vy
