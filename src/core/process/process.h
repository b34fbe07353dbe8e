#pragma once
// Child processes: a program with arguments (never through a shell unless the caller runs one),
// started in its own process group with stdin from /dev/null and stdout/stderr piped. The whole
// group is killed on time-out, stop request or destruction, and every child is reaped.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/support/result.h"
#include "core/support/unique_fd.h"

namespace vy {

struct ProcessSpec {
  std::string program;  // looked up on PATH (of the overridden environment) when it has no '/'
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
  // Overrides on top of the parent's environment: a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::optional<std::chrono::milliseconds> time_limit;
  // Language servers speak over stdin; everything else reads /dev/null.
  bool pipe_stdin = false;
  // run_process: a longer output line reaches on_line as its newest max_line_chars characters (all
  // that a capture of that size keeps of it), so a stream without line ends never grows memory.
  size_t max_line_chars = 120'000;
  // Language servers: stderr goes to /dev/null instead of a pipe nobody reads.
  bool discard_stderr = false;
};

enum class OutputStream { Stdout = 0, Stderr = 1 };

struct ProcessExit {
  std::optional<int> code;    // the exit code when the process exited by itself
  std::optional<int> signal;  // the signal that ended it otherwise
  bool timed_out = false;     // killed because the time limit passed
  bool aborted = false;       // killed because stop was requested
  // run_process: characters cut from the front of over-long lines, both streams together.
  std::uint64_t dropped_line_chars = 0;

  bool success() const { return code == 0 && !timed_out && !aborted; }
};

// Ignores SIGPIPE process-wide (once), so a write to a closed pipe is an EPIPE error and not a
// crash. The process layer calls it on first use; the program entry calls it too.
void ignore_sigpipe();

// A started child. Move-only; destroying it kills the group (if still running) and reaps the child.
class ChildProcess {
 public:
  // Starts the program. A program that cannot be started gives an error whose message is the OS
  // text (strerror), e.g. "No such file or directory"; a NUL byte in the program, an argument or
  // the environment is refused.
  static Result<ChildProcess> spawn(const ProcessSpec& spec);

  ChildProcess() = default;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The child's pid, which is also its process group id.
  pid_t pid() const { return pid_; }
  // Read ends of the pipes (-1 once closed); non-blocking, close-on-exec.
  int stdout_fd() const { return stdout_fd_.get(); }
  int stderr_fd() const { return stderr_fd_.get(); }
  // Write end of stdin when pipe_stdin was set, else -1.
  int stdin_fd() const { return stdin_fd_.get(); }
  void close_stdout();
  void close_stderr();
  void close_stdin();

  // SIGKILL to the whole process group (grandchildren included). Safe to call repeatedly and after
  // exit.
  void kill_group();

  // Non-blocking reap: the exit once the child has ended, else nullopt.
  std::optional<ProcessExit> try_wait();
  // Blocking reap.
  Result<ProcessExit> wait();
  bool has_exited() const { return exited_.has_value(); }

 private:
  void release() noexcept;

  pid_t pid_ = -1;
  UniqueFd stdout_fd_;
  UniqueFd stderr_fd_;
  UniqueFd stdin_fd_;
  std::optional<ProcessExit> exited_;
};

using LineCallback = std::function<void(OutputStream stream, std::string_view line)>;

// Runs the program to its end, handing every line of stdout and stderr to on_line (without the line
// end, decoded lossily as UTF-8) on the calling thread, in arrival order. Both pipes are read
// concurrently with 8 KiB reads; a line is cut to spec.max_line_chars as ProcessSpec says. On
// time-out or stop the whole group is killed and the result says so; lines read before that are
// still delivered. A program that cannot be started gives an error value.
Result<ProcessExit> run_process(const ProcessSpec& spec, std::stop_token stop,
                                const LineCallback& on_line);

}  // namespace vy
