// A child process the test talks to while it runs: its standard output and error, together, come
// through a pipe or a pseudo-terminal; the test reads until a text appears, may send a signal and
// then waits for the exit. A child still running at the end is killed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/run_command.h"

namespace vy::app::testing {

class LiveChild {
 public:
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

  LiveChild(const std::vector<std::string>& argv, const Env& env, bool on_terminal) {
    std::vector<std::string> env_lines = test::environment_with(env);
    std::vector<char*> child_argv;
    for (const auto& arg : argv) child_argv.push_back(const_cast<char*>(arg.c_str()));
    child_argv.push_back(nullptr);
    std::vector<char*> child_env;
    for (auto& line : env_lines) child_env.push_back(line.data());
    child_env.push_back(nullptr);

    if (on_terminal) {
      pid_ = ::forkpty(&fd_, nullptr, nullptr, nullptr);
      if (pid_ == 0) {
        ::execve(child_argv[0], child_argv.data(), child_env.data());
        ::_exit(127);
      }
    } else {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) return;
      pid_ = ::fork();
      if (pid_ == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::execve(child_argv[0], child_argv.data(), child_env.data());
        ::_exit(127);
      }
      ::close(fds[1]);
      fd_ = fds[0];
    }
  }
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;
  ~LiveChild() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }

  bool started() const { return pid_ > 0 && fd_ >= 0; }

  // Reads until the output holds `text`; false when the output ended or the time ran out first.
  bool wait_for(std::string_view text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
      if (!read_some(deadline)) return false;
    }
    return true;
  }

  void send(int sig) { ::kill(pid_, sig); }

  // Reads the rest of the output and waits for the exit: the exit status, or -1 when the child
  // was killed by a signal or did not end in time (it is then killed).
  int wait_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (read_some(deadline)) {
    }
    if (std::chrono::steady_clock::now() >= deadline) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& output() const { return output_; }

 private:
  // False at the end of the output (a pseudo-terminal reports EIO once the child is gone) or at
  // the deadline.
  bool read_some(std::chrono::steady_clock::time_point deadline) {
    if (fd_ < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd poll_fd{fd_, POLLIN, 0};
    if (::poll(&poll_fd, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  bool exited_ = false;
  std::string output_;
};

}  // namespace vy::app::testing
