#pragma once
// Running detected workspace tasks in the active terminal tab, sandboxed when Docker serves them.

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "app/state/app_state.h"
#include "app/state/tasks/workspace_task.h"
#include "app/state/terminal_command_job.h"
#include "core/execution/execution_context.h"

namespace vy::app {

// The program a task starts: "python" is "python3" where only that is on PATH.
std::string task_program(std::string_view program);

// Runs the task in the active tab (created when there is none), echoing "<folder>$ <command>"
// (the task's folder, else the root); status "Running <id>". "No workspace opened" without one.
void start_workspace_task(const std::shared_ptr<AppState>& state, WorkspaceTask task,
                          std::chrono::milliseconds time_limit = kDefaultCommandTimeout);

// The first detected task, or "No workspace tasks detected".
void run_first_workspace_task(const std::shared_ptr<AppState>& state,
                              std::chrono::milliseconds time_limit = kDefaultCommandTimeout);

// The task's job: its lines go to the tab; at the end the tab's run state and, whether or not the
// run is still the tab's current one, "Task <id> completed" / "Task <id> failed" (": <error>"
// when it could not run). An aborted job writes nothing.
void run_workspace_task(const std::shared_ptr<AppState>& state, WorkspaceTask task,
                        std::filesystem::path root, TerminalRunTarget run,
                        std::chrono::milliseconds time_limit, std::stop_token stop);

}  // namespace vy::app
