#pragma once
// The workspace diagnostics run and the clearing of the problems list.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>

#include "app/state/app_state.h"
#include "app/state/terminal_command_job.h"
#include "core/execution/execution_context.h"

namespace vy::app {

// Starts the workspace's diagnostics command (cargo check for a Cargo.toml) in the active tab:
// the problems list shows "Collecting diagnostics..." until the run replaces it. "No workspace
// opened" without a workspace, "No diagnostics command available for this workspace" without a
// command (the list and the terminal untouched).
void start_workspace_diagnostics(const std::shared_ptr<AppState>& state,
                                 std::chrono::milliseconds time_limit = kDefaultCommandTimeout);

// Empties the list at the user's request ("Problems cleared"); a running diagnostics job goes on
// and fills the list again when it ends.
void clear_problems(AppState& state);

// The diagnostics job. Streams the command's lines into its tab, reading cargo's compiler
// messages from them as they arrive; at the end, under the problems lock (then terminal_tabs, then
// status_text), replaces the whole list (language-server problems included) with them and sets
// the summary and the status. A run that failed (an exit code other than 0, a signal, the time
// limit) without a problem read says "Diagnostics failed: " and why, and leaves the list as it
// was. Writes no problem,
// summary or status once the workspace generation it started in is no longer current (the tab's
// end state is still recorded). An aborted job writes nothing.
void run_workspace_diagnostics(const std::shared_ptr<AppState>& state, CommandSpec command,
                               std::filesystem::path root, TerminalRunTarget run,
                               std::uint64_t generation, std::chrono::milliseconds time_limit,
                               std::stop_token stop);

}  // namespace vy::app
