/*
 * Runs the work in a forked child and carries the result back as text over a pipe. The child
 * resets its peak, samples its resident size, runs the work and writes either "ok <bytes> <note>"
 * or an "error" line. The parent reads to end of file, then reaps the child, and parses the report
 * only after a zero exit.
 */
#include "support/peak_rss.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vy::test {
namespace {

// A "VmRSS:" / "VmHWM:" figure of /proc/self/status in bytes, or 0.
std::size_t status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) {
      // stoull skips the padding and stops before the unit, so "VmRSS:  2048 kB" yields 2048 *
      // 1024 = 2097152.
      return static_cast<std::size_t>(std::stoull(line.substr(std::strlen(field)))) * 1024;
    }
  }
  return 0;
}

bool reset_peak() {
  // Writing 5 to clear_refs resets VmHWM to the current resident set (Linux 4.0 and later).
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // The stream buffers the digit, so a refused write shows in its state only after this flush.
  clear.flush();
  return static_cast<bool>(clear);
}

bool write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<RssGrowth> peak_rss_growth(const std::function<std::string()>& work,
                                         std::string* error) {
  auto failed = [&](std::string why) -> std::optional<RssGrowth> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  int fds[2];
  if (::pipe(fds) != 0) return failed(std::strerror(errno));
  // Pending stdio output would be duplicated in the child and could appear twice if the work
  // flushes.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) return failed(std::strerror(errno));
  if (child == 0) {
    ::close(fds[0]);
    std::string report;
    if (!reset_peak()) {
      report = "error clear_refs not writable";
    } else {
      const std::size_t before = status_bytes("VmRSS:");
      std::string note = work();
      const std::size_t peak = status_bytes("VmHWM:");
      // The sizes are unsigned, so a peak below the starting figure is reported as 0 instead of
      // wrapping.
      report = "ok " + std::to_string(peak > before ? peak - before : 0) + " " + note;
    }
    (void)write_all(fds[1], report);
    ::_exit(0);
  }
  ::close(fds[1]);
  // Draining precedes waitpid, because a note larger than the pipe's capacity would block the
  // child's write forever.
  std::string report;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return failed("the measuring child failed");
  if (report.rfind("ok ", 0) != 0) return failed(report);
  std::istringstream in(report.substr(3));
  RssGrowth growth;
  in >> growth.peak_growth_bytes;
  // Drops just the one separating space; reading up to a NUL then keeps the note's own spaces and
  // newlines.
  in.get();
  std::getline(in, growth.note, '\0');
  return growth;
}

}  // namespace vy::test
