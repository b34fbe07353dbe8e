/*
 * Runs a workspace task as a command whose output goes to the active terminal tab.
 * start_workspace_task prepares the tab on the caller's side: it resolves the program, begins a
 * run, echoes the command and then spawns run_workspace_task on the runtime. The tab id and the
 * run token travel with the job, and each line or state change it sends names both. The job ends
 * by setting the run state and the status text, unless it was stopped.
 */
#include "app/services/tasks/run/task_runs.h"

#include <utility>

#include "app/state/execution_texts.h"
#include "app/state/terminal_ops.h"
#include "core/execution/program_search.h"
#include "core/execution/run_command.h"

namespace vy::app {

namespace {

std::string task_status(const WorkspaceTask& task, const TextPair& suffix, bool russian) {
  return pick(texts::kTaskPrefix, russian) + task.id + pick(suffix, russian);
}

}  // namespace

std::string task_program(std::string_view program) {
  // When neither program is on PATH the name stays "python", so the failure names what the task
  // asked for.
  if (program == "python" && !program_on_path("python") && program_on_path("python3")) {
    return "python3";
  }
  return std::string(program);
}

void start_workspace_task(const std::shared_ptr<AppState>& state, WorkspaceTask task,
                          std::chrono::milliseconds time_limit) {
  // Taken as a copy, because the job needs the root after this function has returned.
  const std::optional<std::filesystem::path> root = state->workspace.read()->workspace_root;
  const bool russian = ui_locale_is_russian(*state);
  if (!root) {
    set_status_string(*state, pick(texts::kNoWorkspaceOpened, russian));
    return;
  }
  // Resolved before the line is built, so the echo shows the program that is really started.
  task.program = task_program(task.program);
  std::string line = task.program;
  // This line is for display only. The job passes the arguments as a list, so an argument "a b"
  // stays one argument although the echo shows it as two words.
  for (const std::string& arg : task.args) line += " " + arg;
  const std::uint64_t tab = ensure_active_terminal_tab(*state->terminal_tabs.write());
  const std::uint64_t token =
      begin_terminal_run(*state, tab, line, task.id, task.cwd_rel, std::nullopt);
  append_terminal_line(*state, tab, token, 0,
                       terminal_echo_line(task.cwd_rel.value_or(path_text(*root)), line));
  state->problems.write()->show_problems = false;
  set_status_string(*state, pick(texts::kRunningTask, russian) + task.id);
  // Language and locale are fixed at the start, so a change of settings during the run does not
  // mix languages in its messages.
  TerminalRunTarget run{tab, token, russian, state->provider_settings.read()->locale};
  // The task is moved into the job here, so its id and folder must be used above this point.
  store_terminal_run(*state, tab, [&] {
    return state->runtime->spawn("run_workspace_task", [state, task = std::move(task), root = *root,
                                                        run, time_limit](std::stop_token stop) {
      run_workspace_task(state, task, root, run, time_limit, std::move(stop));
    });
  });
}

void run_first_workspace_task(const std::shared_ptr<AppState>& state,
                              std::chrono::milliseconds time_limit) {
  std::vector<WorkspaceTask> tasks = state->workspace.read()->tasks;
  if (tasks.empty()) {
    set_status_string(*state, pick(texts::kNoTasksDetected, ui_locale_is_russian(*state)));
    return;
  }
  start_workspace_task(state, std::move(tasks.front()), time_limit);
}

void run_workspace_task(const std::shared_ptr<AppState>& state, WorkspaceTask task,
                        std::filesystem::path root, TerminalRunTarget run,
                        std::chrono::milliseconds time_limit, std::stop_token stop) {
  // Shared ending for a task that could not run. It tests for a stop after writing the line, so a
  // stopped job leaves the run state and the status alone.
  const auto failed_with = [&](const std::string& error) {
    append_terminal_line(*state, run.tab_id, run.token, 1, error, stop);
    if (stop.stop_requested()) return;
    (void)set_terminal_run_state(*state, run.tab_id, run.token, false);
    set_status_string(*state, task_status(task, texts::kTaskFailedWithSuffix, run.russian) + error);
  };
  auto context = new_execution_context(std::move(root), run.locale);
  if (!context) return failed_with(context.error().message());
  context->timeout = time_limit;
  auto output = run_command_streaming(*context, task.program, task.args, task.cwd_rel,
                                      terminal_line_sink(*state, run, stop), stop);
  // Tested before the result is looked at, otherwise a stopped command could be reported as a
  // failed task.
  if (stop.stop_requested()) return;
  // An error here means that the command gave no result. A command that ran and failed has an
  // output with success false and gets the plain failed text below.
  if (!output) return failed_with(output.error().message());
  (void)set_terminal_run_state(*state, run.tab_id, run.token, output->success);
  set_status_string(
      *state,
      task_status(task, output->success ? texts::kTaskCompletedSuffix : texts::kTaskFailedSuffix,
                  run.russian));
}

}  // namespace vy::app
