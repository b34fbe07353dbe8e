/*
 * Moves bytes over a language server's pipes. Reading alternates a direct read with a bounded
 * poll, so a waiting job notices a stop request within about one poll interval; writing loops
 * until the whole buffer is out.
 */
#include "core/lsp/pipe_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vy::lsp {

namespace {
// How often a waiting read looks at its stop token.
constexpr int kStopCheckMs = 100;
}  // namespace

Result<std::size_t> PipeSource::read_some(char* data, std::size_t size) {
  for (;;) {
    if (stop_.stop_requested()) return std::size_t{0};
    const ssize_t n = ::read(fd_.get(), data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return vy::fail(std::strerror(errno));
    // Readiness, hang-up and timeout all lead back to the stop check and another read, which tells
    // them apart.
    pollfd poll_fd{fd_.get(), POLLIN, 0};
    if (::poll(&poll_fd, 1, kStopCheckMs) < 0 && errno != EINTR)
      return vy::fail(std::strerror(errno));
  }
}

Status PipeSink::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_.get(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return vy::fail(std::strerror(errno));
    }
    // A write may take only part of the buffer; the next round sends the rest.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return ok();
}

UniqueFd duplicate_fd(int fd) {
  return UniqueFd(fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

}  // namespace vy::lsp
