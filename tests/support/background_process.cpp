/*
 * Forks and execs one child with its output sent to a file, then follows it by polling. pid_ turns
 * positive once the fork succeeds, and exited(), wait_exit() and the destructor collect the child
 * through reap(). After reap() has set reaped_, signal() and the destructor send nothing, since
 * the kernel may have given the pid to another process.
 */
#include "support/background_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/run_command.h"

namespace vy::test {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const Env& env,
                                     const std::filesystem::path& cwd)
    : output_path_(folder_.path("output.txt")) {
  if (argv.empty()) return;
  // Built before the fork: in a child of a threaded process, a heap lock held by another thread
  // would stay locked.
  ExecVectors exec(argv, env);
  const std::string folder = cwd.string();

  // dup2 clears close-on-exec on its copies, so the child keeps descriptors 0 to 2 but not the
  // pipe's write end, which would hide end of file from it.
  const int out_fd = ::open(output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int in_pipe[2] = {-1, -1};
  if (out_fd < 0 || ::pipe2(in_pipe, O_CLOEXEC) != 0) {
    if (out_fd >= 0) ::close(out_fd);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(in_pipe[0], STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(out_fd, STDERR_FILENO);
    // A failed start still counts as started(); it shows up as exit status 126 (folder) or 127
    // (exec).
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execvpe(exec.argv()[0], exec.argv(), exec.envp());
    ::_exit(127);
  }
  ::close(out_fd);
  ::close(in_pipe[0]);
  stdin_fd_ = in_pipe[1];
  if (pid_ < 0) close_stdin();
}

BackgroundProcess::~BackgroundProcess() {
  close_stdin();
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
}

std::string BackgroundProcess::output() const {
  std::ifstream in(output_path_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool BackgroundProcess::wait_for_output(std::string_view text, std::chrono::milliseconds limit) {
  return poll_until(
             [&] {
               // Once the child ended nothing more comes: one last look decides.
               const bool ended = exited();
               return output().find(text) != std::string::npos || ended;
             },
             limit) &&
         output().find(text) != std::string::npos;
}

void BackgroundProcess::close_stdin() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
}

void BackgroundProcess::signal(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

bool BackgroundProcess::reap(bool block) {
  if (pid_ <= 0) return true;
  if (reaped_) return true;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  // Zero means still running. An error also counts as reaped, with exit_status_ left at -1, so
  // polling ends.
  if (got == 0) return false;
  reaped_ = true;
  if (got > 0 && WIFEXITED(status)) exit_status_ = WEXITSTATUS(status);
  if (got > 0 && WIFSIGNALED(status)) end_signal_ = WTERMSIG(status);
  return true;
}

bool BackgroundProcess::exited() {
  return reap(false);
}

int BackgroundProcess::wait_exit(std::chrono::milliseconds limit) {
  if (!poll_until([this] { return exited(); }, limit)) {
    ::kill(pid_, SIGKILL);
    reap(true);
    return -1;
  }
  return exit_status_;
}

}  // namespace vy::test
