#pragma once
// The chatty producer of the terminal benchmark (200 MB of build-log lines through a pipe, 1 MB in
// a smoke run) and the bare read loop that drains it, the baseline the terminal runs are measured
// against.

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <string>

#include "bench_smoke.h"
#include "core/process/process.h"

namespace vy::bench {

inline const size_t kProducerBytes = sized<size_t>(200u * 1024 * 1024, 1024 * 1024);

// The shell text that prints the lines.
inline std::string producer_script() {
  return "yes 'compiling crate vy_ide_core v0.1.0 (src/core/process) ... ok 0123456789' | head "
         "-c " +
         std::to_string(kProducerBytes);
}

inline ProcessSpec producer() {
  ProcessSpec spec;
  spec.program = "sh";
  spec.args = {"-c", producer_script()};
  return spec;
}

// Reads both pipes to their end with 8 KiB reads and nothing else; the bytes read, or an error.
inline Result<size_t> bare_read_loop() {
  auto child = ChildProcess::spawn(producer());
  if (!child) return fail(child.error());
  std::array<char, 8192> buffer;
  size_t total = 0;
  while (child->stdout_fd() >= 0 || child->stderr_fd() >= 0) {
    pollfd polls[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
    if (::poll(polls, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      int fd = i == 0 ? child->stdout_fd() : child->stderr_fd();
      if (fd < 0 || polls[i].revents == 0) continue;
      ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) {
        total += static_cast<size_t>(n);
      } else if (n == 0 || errno != EAGAIN) {
        i == 0 ? child->close_stdout() : child->close_stderr();
      }
    }
  }
  (void)child->wait();
  return total;
}

}  // namespace vy::bench
