#pragma once
// Helpers of the staging tests that stop an apply partway: a child process that applies a change
// set (and may be killed by its hooks), hooks that kill it at the k-th step, and a capture of the
// log lines the recovery writes.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/git_ops/staging.h"

namespace vy::test {

// The child's process id.
inline pid_t start_apply_child(const std::filesystem::path& root,
                               const std::vector<StagedChange>& changes,
                               const StagingHooks& hooks) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto outcome = apply_staged_writes(root, changes, hooks);
    ::_exit(outcome ? 0 : 1);
  }
  return child;
}

// Its wait status.
inline int wait_child(pid_t child) {
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) ADD_FAILURE() << "no child";
  return status;
}

inline int apply_in_child(const std::filesystem::path& root,
                          const std::vector<StagedChange>& changes, const StagingHooks& hooks) {
  return wait_child(start_apply_child(root, changes, hooks));
}

// Hooks that kill the process at its k-th step (1-based).
inline StagingHooks kill_at_step(int k) {
  StagingHooks hooks;
  hooks.step = [k, seen = 0]() mutable {
    if (++seen == k) ::raise(SIGKILL);
  };
  return hooks;
}

inline bool killed(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The log lines written while it lives.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("capture", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines since the last take.
  std::vector<std::string> take() {
    auto lines = sink_->last_formatted();
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    spdlog::default_logger()->sinks() = {sink_};
    return lines;
  }

  bool took_line_with(const std::string& text) {
    for (const std::string& line : take()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ =
      std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  std::shared_ptr<spdlog::logger> previous_;
};

}  // namespace vy::test
