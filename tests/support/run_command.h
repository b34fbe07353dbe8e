#pragma once
// run_command: runs a program with an argument vector (no shell, so nothing in the arguments is
// interpreted), optionally in another folder, with environment overrides and text on its stdin, and
// captures stdout and stderr separately. The program is looked up on PATH when argv[0] has no
// slash. A child that outlives `timeout` is killed (SIGKILL) and reported with `timed_out`.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vy::test {

struct CommandOptions {
  std::filesystem::path cwd;  // empty: the test's current folder
  // Applied over the test process's environment; a value of nullopt removes the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string stdin_text;
  std::chrono::milliseconds timeout{30000};
};

struct CommandResult {
  int exit_code = -1;  // the exit status, or -1 when the child did not exit normally
  int signal = 0;      // the signal that ended the child, if one did
  bool timed_out = false;
  std::string out;
  std::string err;

  bool ok() const { return exit_code == 0; }
};

CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& options = {});

// The test process's environment with the overrides applied (nullopt removes a variable), as
// "NAME=value" lines for execve.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::optional<std::string>>>& overrides);

// An argument vector and an environment (the overrides applied) as execve takes them, built
// before a fork so that the child only calls async-signal-safe functions. The pointers point into
// the object: keep it alive until the exec.
class ExecVectors {
 public:
  ExecVectors(const std::vector<std::string>& argv,
              const std::vector<std::pair<std::string, std::optional<std::string>>>& env);
  ExecVectors(const ExecVectors&) = delete;
  ExecVectors& operator=(const ExecVectors&) = delete;

  char* const* argv() { return argv_.data(); }
  char* const* envp() { return envp_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<std::string> env_lines_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace vy::test
