/*
 * Runs one command to its end on behalf of a terminal tab. run_terminal_command builds an
 * execution context, streams output through the callback from terminal_line_sink, then records
 * success or failure with set_terminal_run_state. Lines and end state carry the tab id and run
 * token, so terminal_ops can drop those of an outdated run. The stop token is checked again after
 * the blocking call, because whoever aborted the job reports its end instead.
 */
#include "app/state/terminal_command_job.h"

#include <utility>

#include "app/state/execution_texts.h"
#include "app/state/terminal_ops.h"

namespace vy::app {

OutputLineCallback terminal_line_sink(AppState& state, const TerminalRunTarget& run,
                                      std::stop_token stop) {
  // Tab id and token are copied, so the callback does not depend on `run`; the state is held by
  // reference and must outlive it.
  return [&state, tab = run.tab_id, token = run.token,
          stop = std::move(stop)](const OutputLine& line) {
    append_terminal_line(state, tab, token, static_cast<std::uint8_t>(line.stream), line.text,
                         stop);
  };
}

void run_terminal_command(const std::shared_ptr<AppState>& state, CommandSpec command,
                          std::filesystem::path root, TerminalRunTarget run,
                          std::chrono::milliseconds time_limit, std::stop_token stop) {
  auto context = new_execution_context(std::move(root), run.locale);
  if (!context) {
    const std::string& error = context.error().message();
    append_terminal_line(*state, run.tab_id, run.token, 1, error, stop);
    if (stop.stop_requested()) return;
    (void)set_terminal_run_state(*state, run.tab_id, run.token, false);
    set_status_string(*state, pick(texts::kTerminalBootstrapFailed, run.russian) + error);
    return;
  }
  context->timeout = time_limit;
  auto output =
      run_command_streaming(*context, command, terminal_line_sink(*state, run, stop), stop);
  if (stop.stop_requested()) return;  // aborted: the run is no longer ours to report
  // No output means the command could not be run; a command that ran and failed arrives below with
  // success false.
  if (!output) {
    const std::string& error = output.error().message();
    append_terminal_line(*state, run.tab_id, run.token, 1, error, stop);
    // The status line is shared, so it is written only if this run was still the tab's current
    // one.
    if (set_terminal_run_state(*state, run.tab_id, run.token, false)) {
      set_status_string(*state, pick(texts::kTerminalFailedWith, run.russian) + error);
    }
    return;
  }
  if (set_terminal_run_state(*state, run.tab_id, run.token, output->success)) {
    set_status_string(
        *state,
        pick(output->success ? texts::kTerminalCompleted : texts::kTerminalFailed, run.russian));
  }
}

}  // namespace vy::app
