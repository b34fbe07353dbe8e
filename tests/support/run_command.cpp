/*
 * Runs a command with pipes on its three standard streams and collects output, errors and exit
 * state. Arguments and environment are prepared before the fork; afterwards one poll loop feeds
 * the input and drains both outputs together, so neither side blocks the other on a full pipe. The
 * loop ends when both outputs close or the deadline passes, and then the child is reaped.
 */
#include "support/run_command.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

extern char** environ;

namespace vy::test {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// The map keeps one value per name, so overrides replace inherited entries. An empty value stays
// as "NAME=", while nullopt removes the name altogether.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& overrides) {
  std::map<std::string, std::string> vars;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string line(*entry);
    // Only the first '=' separates, so "A=b=c" gives the name A and the value "b=c".
    auto eq = line.find('=');
    if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
  }
  for (const auto& [name, value] : overrides) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> lines;
  for (const auto& [name, value] : vars) lines.push_back(name + "=" + value);
  return lines;
}

// The pointer arrays refer into args_ and env_lines_, so those strings must not change or move
// while the arrays are in use. The closing null pointers are what exec stops at.
ExecVectors::ExecVectors(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::optional<std::string>>>& env)
    : args_(argv), env_lines_(environment_with(env)) {
  for (std::string& arg : args_) argv_.push_back(arg.data());
  argv_.push_back(nullptr);
  for (std::string& line : env_lines_) envp_.push_back(line.data());
  envp_.push_back(nullptr);
}

CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& options) {
  CommandResult result;
  if (argv.empty()) return result;

  // Built before the fork: in a threaded process the child could hang on a heap lock another
  // thread held, so it should not allocate.
  ExecVectors exec(argv, options.env);
  const std::string cwd = options.cwd.string();

  // The -1 values let the cleanup below skip pipes that were never opened.
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  // Close-on-exec keeps the parent's pipe ends out of the command; holding the write end of its
  // own input, it would never see end of file. The dup2 copies do not inherit the flag and stay
  // open.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    for (int* fds : {in_pipe, out_pipe, err_pipe}) {
      close_fd(fds[0]);
      close_fd(fds[1]);
    }
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }

  pid_t pid = fork();
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the default is restored for the command.
    signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    // Setup failures become exit codes: 126 for a folder that cannot be entered, 127 for a program
    // that cannot be run.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execvpe(exec.argv()[0], exec.argv(), exec.envp());
    _exit(127);
  }
  // While the parent held the write ends open, reading the outputs would never reach end of file.
  close_fd(in_pipe[0]);
  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  if (pid < 0) {
    close_fd(in_pipe[1]);
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    result.err = std::string("fork: ") + std::strerror(errno);
    return result;
  }

  int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
  // A blocking write of a large input could stall here while the child is itself stuck writing
  // output nobody reads.
  fcntl(in_fd, F_SETFL, O_NONBLOCK);
  size_t written = 0;
  if (options.stdin_text.empty()) close_fd(in_fd);
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  char buffer[8192];
  while (out_fd >= 0 || err_fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    for (int fd : {out_fd, err_fd}) {
      if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
    }
    if (in_fd >= 0) fds[count++] = pollfd{in_fd, POLLOUT, 0};
    // Waits at most a second at a time: with 120000 ms left it polls for 1000, then recomputes the
    // remainder. The cap also keeps the value within int.
    int ready = poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < count && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        // The child may exit without reading its input; the write then fails with EPIPE, which
        // ends the input (SIGPIPE is blocked for this thread around the write).
        sigset_t block, old;
        sigemptyset(&block);
        sigaddset(&block, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &block, &old);
        ssize_t n =
            write(in_fd, options.stdin_text.data() + written, options.stdin_text.size() - written);
        if (n < 0 && errno == EPIPE) {
          timespec zero{0, 0};
          sigtimedwait(&block, nullptr, &zero);  // drop the pending SIGPIPE
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        if (n > 0) written += static_cast<size_t>(n);
        // A full pipe or an interruption keeps the input open for the next round; other errors, or
        // the last byte written, close it so the child sees end of file.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written >= options.stdin_text.size()) {
          close_fd(in_fd);
        }
        continue;
      }
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (fds[i].fd == out_fd ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        close_fd(fds[i].fd == out_fd ? out_fd : err_fd);
      }
    }
  }
  // Closed before waiting, so after an early break a child still reading its input gets end of
  // file instead of holding up waitpid.
  close_fd(in_fd);
  close_fd(out_fd);
  close_fd(err_fd);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Either the exit code or the signal is filled in. A command killed at the deadline shows
  // SIGKILL here alongside timed_out.
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace vy::test
