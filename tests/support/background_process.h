#pragma once
// BackgroundProcess: a program that runs beside the test (a server, the real IDE) while the test
// drives it. Its standard output and error go together into a file, so a chatty child never blocks
// on a full pipe and the text stays readable after it ended. Its standard input is a pipe the test
// may close. A child still running when the object goes away is killed (SIGKILL) and reaped.
//
//   vy::test::BackgroundProcess server({"/path/to/server"}, {{"PORT", "0"}});
//   ASSERT_TRUE(server.wait_for_output("listening", 30s)) << server.output();
//   server.signal(SIGTERM);
//   EXPECT_EQ(server.wait_exit(30s), 0);

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_workspace.h"

namespace vy::test {

class BackgroundProcess {
 public:
  using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

  // Starts argv[0] (looked up on PATH when it has no slash) with the environment overrides of
  // run_command (nullopt removes a variable), in `cwd` when one is given.
  BackgroundProcess(const std::vector<std::string>& argv, const Env& env = {},
                    const std::filesystem::path& cwd = {});
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Everything written so far to standard output and error.
  std::string output() const;
  // Polls the output until it holds `text`; false when the child ended or the limit passed first.
  bool wait_for_output(std::string_view text, std::chrono::milliseconds limit);
  // Closes the child's standard input (end of file on its side).
  void close_stdin();
  void signal(int sig);

  // The child ended (reaped here when it did).
  bool exited();
  // Waits for the end: the exit status, or -1 when a signal ended the child or it outlived the
  // limit (it is then killed).
  int wait_exit(std::chrono::milliseconds limit);
  // The signal that ended the child, 0 when it exited or still runs.
  int end_signal() const { return end_signal_; }

 private:
  bool reap(bool block);

  TempWorkspace folder_{"vy-child"};
  std::filesystem::path output_path_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  bool reaped_ = false;
  int exit_status_ = -1;
  int end_signal_ = 0;
};

// Polls `condition` until it holds; false when `limit` passed first. The condition is asked once
// more at the end, so a slow machine never loses a late success.
template <typename Condition>
bool poll_until(Condition&& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds period = std::chrono::milliseconds(25)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(period);
  }
  return condition();
}

}  // namespace vy::test
