/*
 * Forks a child that drops root, runs the work and sends its answer back through a pipe to the
 * waiting parent.
 */
#include "support/other_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vy::test {

std::optional<std::string> as_nobody(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return std::nullopt;
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    std::string answer = "could not become nobody";
    // The user id goes last: without root the process could no longer change its groups.
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0) {
      answer = work();
    }
    for (std::size_t sent = 0; sent < answer.size();) {
      const ssize_t n = ::write(pipe_ends[1], answer.data() + sent, answer.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string answer;
  char buffer[4096];
  // Reads to the end of the pipe before waiting, as a child blocked on a full pipe would never
  // exit.
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  (void)::waitpid(child, &status, 0);
  return answer;
}

}  // namespace vy::test
