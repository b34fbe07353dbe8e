#pragma once
// The job of a typed terminal command: runs it through the run sequence (a shell, so always local),
// streams every line into its tab and words the end in the status line.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "app/state/app_state.h"
#include "core/execution/execution_context.h"
#include "core/execution/run_command.h"

namespace vy::app {

// The run a job reports to, and how it words its texts.
struct TerminalRunTarget {
  std::uint64_t tab_id = 0;
  std::uint64_t token = 0;
  bool russian = false;
  std::string locale;
};

// The line callback of terminal, task and diagnostics runs: each line goes to the run's tab, and
// nothing once `stop` is requested.
OutputLineCallback terminal_line_sink(AppState& state, const TerminalRunTarget& run,
                                      std::stop_token stop);

// An aborted job (stop requested) reports nothing. Otherwise the run's end is recorded on the tab
// and, while the run is still the tab's current one, the status reads "Terminal command completed"
// or "Terminal command failed" (with the error's text when the command could not run). A root that
// is no longer a folder gives "Terminal bootstrap failed: <error>".
void run_terminal_command(const std::shared_ptr<AppState>& state, CommandSpec command,
                          std::filesystem::path root, TerminalRunTarget run,
                          std::chrono::milliseconds time_limit, std::stop_token stop);

}  // namespace vy::app
