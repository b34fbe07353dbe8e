#pragma once
// Watching a started child until its run ends: both pipes drained as lines while it runs, its exit
// noticed without reaping it early (so its process group id stays reserved for the kill), a grace
// period for pipes that a background process keeps open after the exit, the time limit and the
// stop request.

#include <chrono>
#include <cstddef>
#include <stop_token>

#include "core/process/process.h"
#include "core/support/result.h"

namespace vy {

enum class WatchEnd { Exited, TimedOut, Cancelled };

struct WatchOutcome {
  WatchEnd end = WatchEnd::Exited;
  ProcessExit exit;  // Exited: how the process ended
};

// Returns once the child has exited and both pipes closed, or `exit_grace` after the exit with a
// pipe still open, or at `deadline`, or when `stop` is requested. The process group is killed in
// every case but the first, and the child is reaped before returning. Lines (lossy UTF-8, cut to
// their newest `max_line_chars` characters) reach `on_line` on the calling thread; none after a
// time-out or a stop. An error only when waiting fails.
Result<WatchOutcome> watch_process(ChildProcess& child,
                                   std::chrono::steady_clock::time_point deadline,
                                   std::chrono::milliseconds exit_grace, std::stop_token stop,
                                   std::size_t max_line_chars, const LineCallback& on_line);

}  // namespace vy
