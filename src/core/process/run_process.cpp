/*
 * Runs one child to its end on the calling thread and turns its output into line callbacks. Bytes
 * go from poll and read through one LineReader per stream to on_line until both pipes are closed;
 * a second loop then waits for the exit. Both loops look at the stop request and the deadline
 * after each poll, and either one leads through end_killed.
 */
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "core/process/line_reader.h"
#include "core/process/process.h"
#include "core/process/stop_waker.h"
#include "core/support/unique_fd.h"

namespace vy {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadChunk = 8192;

// Milliseconds until the deadline for poll, capped so that a missing pidfd still rechecks the
// child.
int poll_timeout(std::optional<Clock::time_point> deadline, int cap_ms) {
  if (!deadline) return cap_ms;
  // Rounded up, so 0.4 ms left waits 1 ms; rounded down it would be 0 and the caller would spin
  // until the deadline.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  if (left < 0) left = 0;
  // A negative cap is no cap: 70 ms left gives 70 with -1 and 50 with a cap of 50.
  if (cap_ms >= 0 && left > cap_ms) left = cap_ms;
  return static_cast<int>(left);
}

}  // namespace

Result<ProcessExit> run_process(const ProcessSpec& spec, std::stop_token stop,
                                const LineCallback& on_line) {
  if (stop.stop_requested()) {
    ProcessExit exit;
    exit.aborted = true;
    return exit;
  }
  auto spawned = ChildProcess::spawn(spec);
  if (!spawned) return fail(spawned.error());
  ChildProcess child = std::move(*spawned);

  std::optional<Clock::time_point> deadline;
  if (spec.time_limit) deadline = Clock::now() + *spec.time_limit;
  StopWaker waker(stop);

  LineReader readers[2] = {LineReader(spec.max_line_chars), LineReader(spec.max_line_chars)};
  auto counted = [&](ProcessExit exit) {
    exit.dropped_line_chars = readers[0].dropped_chars() + readers[1].dropped_chars();
    return exit;
  };
  const LineReader::Sink sinks[2] = {
      [&](std::string_view line) { on_line(OutputStream::Stdout, line); },
      [&](std::string_view line) { on_line(OutputStream::Stderr, line); },
  };
  std::array<char, kReadChunk> buffer;

  auto end_killed = [&](bool timed_out) -> Result<ProcessExit> {
    child.kill_group();
    auto exit = child.wait();
    // Should the wait fail, the result still says why the child was killed.
    ProcessExit result = exit ? *exit : ProcessExit{};
    result.timed_out = timed_out;
    result.aborted = !timed_out;
    return counted(result);
  };

  // Phase 1: drain both pipes to their ends (the exit of the leader alone does not end the output:
  // a grandchild may still hold the pipes).
  for (;;) {
    int fds[2] = {child.stdout_fd(), child.stderr_fd()};
    if (fds[0] < 0 && fds[1] < 0) break;
    // poll skips an entry with a negative descriptor, so a closed stream or a missing waker needs
    // no other layout and index i keeps meaning the same stream.
    pollfd polls[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {waker.fd(), POLLIN, 0}};
    int ready = ::poll(polls, 3, poll_timeout(deadline, waker.fd() >= 0 ? -1 : 50));
    if (ready < 0 && errno != EINTR) return fail(std::strerror(errno));
    if (stop.stop_requested()) return end_killed(false);
    if (deadline && Clock::now() >= *deadline) return end_killed(true);
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = ::read(fds[i], buffer.data(), buffer.size());
      if (n > 0) {
        readers[i].feed(std::string_view(buffer.data(), static_cast<size_t>(n)), sinks[i]);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // End of file or a real error: a last line without a line feed goes out before the pipe is
        // closed. EAGAIN and EINTR leave the stream open for the next poll.
        readers[i].finish(sinks[i]);
        if (i == 0) {
          child.close_stdout();
        } else {
          child.close_stderr();
        }
      }
    }
  }

  // Phase 2: both streams ended; wait for the exit, still honouring the stop request and the limit.
  const UniqueFd pidfd = open_pidfd(child.pid());
  for (;;) {
    if (auto exit = child.try_wait()) return counted(*exit);
    pollfd polls[2] = {{waker.fd(), POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
    // Without a pidfd or a waker, poll returns at least every 20 ms so that try_wait and the token
    // are looked at again.
    int ready = ::poll(polls, pidfd.valid() ? 2 : 1,
                       poll_timeout(deadline, pidfd.valid() && waker.fd() >= 0 ? -1 : 20));
    if (ready < 0 && errno != EINTR) return fail(std::strerror(errno));
    if (stop.stop_requested() || (deadline && Clock::now() >= *deadline)) {
      return end_killed(!stop.stop_requested());
    }
  }
}

}  // namespace vy
