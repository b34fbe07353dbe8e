#include "core/execution/process_watch.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "core/process/line_reader.h"
#include "core/process/stop_waker.h"
#include "core/support/unique_fd.h"

namespace vy {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadChunk = 8192;
// Without a pidfd the exit is noticed by polling this often.
constexpr int kExitPollMs = 20;

// True once the child has ended; it stays a zombie (not reaped), so its pid and group id are not
// reused before the group is killed.
bool has_ended(pid_t pid) {
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  return r == 0 && info.si_pid == pid;
}

int millis_until(Clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

class PipeReaders {
 public:
  PipeReaders(ChildProcess& child, size_t max_line_chars, const LineCallback& on_line)
      : child_(child),
        readers_{LineReader(max_line_chars), LineReader(max_line_chars)},
        sinks_{[&on_line](std::string_view line) { on_line(OutputStream::Stdout, line); },
               [&on_line](std::string_view line) { on_line(OutputStream::Stderr, line); }} {}

  int fd(int i) const { return i == 0 ? child_.stdout_fd() : child_.stderr_fd(); }
  bool both_closed() const { return fd(0) < 0 && fd(1) < 0; }

  // One read from pipe i; false when nothing was there (EAGAIN).
  bool read_once(int i) {
    const ssize_t n = ::read(fd(i), buffer_.data(), buffer_.size());
    if (n > 0) {
      readers_[i].feed(std::string_view(buffer_.data(), static_cast<size_t>(n)), sinks_[i]);
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    close(i);  // end of stream or read error: that stream's lines end here
    return false;
  }

  // Everything readable now, without waiting; then both streams end.
  void drain_and_close() {
    for (int i = 0; i < 2; ++i) {
      while (fd(i) >= 0 && read_once(i)) {
      }
      if (fd(i) >= 0) close(i);
    }
  }

 private:
  void close(int i) {
    readers_[i].finish(sinks_[i]);
    i == 0 ? child_.close_stdout() : child_.close_stderr();
  }

  ChildProcess& child_;
  LineReader readers_[2];
  const LineReader::Sink sinks_[2];
  std::array<char, kReadChunk> buffer_;
};

Result<WatchOutcome> killed(ChildProcess& child, WatchEnd end) {
  child.kill_group();
  (void)child.wait();
  return WatchOutcome{end, {}};
}

}  // namespace

Result<WatchOutcome> watch_process(ChildProcess& child, Clock::time_point deadline,
                                   std::chrono::milliseconds exit_grace, std::stop_token stop,
                                   size_t max_line_chars, const LineCallback& on_line) {
  StopWaker waker(stop);
  const UniqueFd pidfd = open_pidfd(child.pid());
  PipeReaders pipes(child, max_line_chars, on_line);
  std::optional<Clock::time_point> exited_at;

  for (;;) {
    if (stop.stop_requested()) return killed(child, WatchEnd::Cancelled);
    if (Clock::now() >= deadline) return killed(child, WatchEnd::TimedOut);
    if (!exited_at && has_ended(child.pid())) exited_at = Clock::now();
    if (exited_at) {
      if (pipes.both_closed()) break;
      if (Clock::now() >= *exited_at + exit_grace) {
        // A background process holds the pipes: take what is there and end the group.
        child.kill_group();
        pipes.drain_and_close();
        break;
      }
    }

    pollfd polls[4] = {{pipes.fd(0), POLLIN, 0},
                       {pipes.fd(1), POLLIN, 0},
                       {waker.fd(), POLLIN, 0},
                       {exited_at ? -1 : pidfd.get(), POLLIN, 0}};
    Clock::time_point wake = deadline;
    if (exited_at) wake = std::min(wake, *exited_at + exit_grace);
    int timeout = millis_until(wake);
    if (!exited_at && (!pidfd.valid() || waker.fd() < 0)) timeout = std::min(timeout, kExitPollMs);
    const int ready = ::poll(polls, 4, timeout);
    if (ready < 0 && errno != EINTR) return fail(std::strerror(errno));
    if (ready <= 0 || stop.stop_requested()) continue;
    for (int i = 0; i < 2; ++i) {
      if (pipes.fd(i) >= 0 && (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        pipes.read_once(i);
      }
    }
  }

  // Whatever of the group is left goes too; the leader is still unreaped, so its group id cannot
  // have been reused.
  child.kill_group();
  auto exit = child.wait();
  if (!exit) return fail(exit.error());
  return WatchOutcome{WatchEnd::Exited, *exit};
}

}  // namespace vy
