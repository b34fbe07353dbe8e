/*
 * Runs the workspace's check command as a background job and turns its output into the shared
 * problems list. Starting marks the list as running, opens a run in the active terminal tab and
 * spawns the job; the job sends each output line to the tab, and standard output also to a
 * CargoProblemReader, then publishes under the problems lock. The workspace generation read at the
 * start travels with the job and is compared again before the list changes, so results for a
 * workspace replaced meanwhile are dropped.
 */
#include "app/state/diagnostics_ops.h"

#include <utility>

#include "app/state/diagnostics/cargo_diagnostics.h"
#include "app/state/execution_texts.h"
#include "app/state/problems_state.h"
#include "app/state/terminal_ops.h"
#include "core/i18n/translator.h"

namespace vy::app {

namespace {

// Joins with single spaces and no quoting, so the result is for display only; the job runs the
// CommandSpec itself.
std::string command_line(const CommandSpec& command) {
  std::string line = command.program;
  for (const std::string& arg : command.args) line += " " + arg;
  return line;
}

// Under the problems lock: whether the workspace is still the one the run started in.
bool same_workspace(const AppState& state, std::uint64_t generation) {
  return state.workspace.read()->workspace_generation == generation;
}

// "Diagnostics failed: " and why a run that read no problem failed: the time limit, its exit
// code or the signal that ended it, in both languages.
KeptText failed_run_summary(const CommandOutput& output, std::chrono::milliseconds time_limit) {
  // The time limit is tested first, so a run that hit it is reported that way even if it also
  // carries a signal or an exit code.
  if (output.timed_out) {
    const std::string seconds =
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time_limit).count());
    return {pick(texts::kDiagnosticsFailed, false) +
                translate("en-US", "execution-timeout", {{"seconds", seconds}}),
            pick(texts::kDiagnosticsFailed, true) +
                translate("ru-RU", "execution-timeout", {{"seconds", seconds}})};
  }
  const auto cause = [&](bool russian) {
    // A signal wins over an exit code; when neither is known the text shows -1.
    if (output.exit_signal)
      return pick(texts::kKilledBySignal, russian) + std::to_string(*output.exit_signal);
    return pick(texts::kExitCode, russian) + std::to_string(output.exit_code.value_or(-1));
  };
  return {pick(texts::kDiagnosticsFailed, false) + cause(false),
          pick(texts::kDiagnosticsFailed, true) + cause(true)};
}

}  // namespace

void start_workspace_diagnostics(const std::shared_ptr<AppState>& state,
                                 std::chrono::milliseconds time_limit) {
  std::optional<std::filesystem::path> root;
  std::uint64_t generation = 0;
  {
    // Root and generation are read under one lock, so they describe the same workspace.
    auto workspace = state->workspace.read();
    root = workspace->workspace_root;
    generation = workspace->workspace_generation;
  }
  const bool russian = ui_locale_is_russian(*state);
  if (!root) {
    set_status_string(*state, pick(texts::kNoWorkspaceOpened, russian));
    return;
  }
  std::optional<CommandSpec> command = diagnostics_command(*root);
  if (!command) {
    set_status_string(*state, pick(texts::kNoDiagnosticsCommand, russian));
    return;
  }
  {
    // The flag goes up before the job is spawned, because the job lowers it at its end and could
    // otherwise finish first.
    auto problems = state->problems.write();
    problems->diagnostics_running = true;
    problems->show_problems = true;
    set_problems_summary(*problems, kept_pair(texts::kCollectingDiagnostics), russian);
  }
  const std::uint64_t tab = ensure_active_terminal_tab(*state->terminal_tabs.write());
  const std::string line = command_line(*command);
  const std::uint64_t token = begin_terminal_run(
      *state, tab, line, pick(texts::kDiagnosticsLabel, russian), command->cwd_rel, std::nullopt);
  append_terminal_line(*state, tab, token, 0,
                       terminal_echo_line(command->cwd_rel.value_or(path_text(*root)), line));
  set_status_string(*state, pick(texts::kRunningDiagnostics, russian));
  TerminalRunTarget run{tab, token, russian, state->provider_settings.read()->locale};
  store_terminal_run(*state, tab, [&] {
    // The job outlives this call, so it owns copies of what it needs and its shared_ptr keeps the
    // state alive. The command is moved out, so this callable can serve one spawn only.
    return state->runtime->spawn("run_workspace_diagnostics", [state, command = std::move(*command),
                                                               root = *root, run, generation,
                                                               time_limit](std::stop_token stop) {
      run_workspace_diagnostics(state, command, root, run, generation, time_limit, std::move(stop));
    });
  });
}

void clear_problems(AppState& state) {
  const bool russian = ui_locale_is_russian(state);
  // One lock covers the list, the per-file counts derived from it and the revision, so a reader
  // holding the lock never sees them disagree.
  auto problems = state.problems.write();
  problems->problems.clear();
  ++problems->revision;
  problems->files_with_problems.clear();
  set_problems_summary(*problems, kept_pair(texts::kProblemsCleared), russian);
  problems->diagnostics_running = false;
}

void run_workspace_diagnostics(const std::shared_ptr<AppState>& state, CommandSpec command,
                               std::filesystem::path root, TerminalRunTarget run,
                               std::uint64_t generation, std::chrono::milliseconds time_limit,
                               std::stop_token stop) {
  auto context = new_execution_context(root, run.locale);
  if (!context) {
    const std::string& error = context.error().message();
    append_terminal_line(*state, run.tab_id, run.token, 1, error, stop);
    if (stop.stop_requested()) return;
    (void)set_terminal_run_state(*state, run.tab_id, run.token, false);
    auto problems = state->problems.write();
    if (!same_workspace(*state, generation)) return;
    problems->diagnostics_running = false;
    set_problems_summary(*problems, kept_pair(texts::kDiagnosticsBootstrapFailed, error),
                         ui_locale_is_russian(*state));
    set_status_forms(*state, *problems->summary_forms);
    return;
  }
  context->timeout = time_limit;
  // Cargo's lines are read as they arrive: the cap on what the run keeps bounds the tab's output,
  // not the problems.
  CargoProblemReader reader(root);
  const OutputLineCallback to_tab = terminal_line_sink(*state, run, stop);
  // The callback borrows the reader and the tab sink, so both must stay alive until the call
  // returns. Cargo prints its JSON messages on standard output, so standard error goes to the tab
  // alone.
  auto output = run_command_streaming(
      *context, command,
      [&](const OutputLine& line) {
        if (line.stream == OutputStream::Stdout) reader.read_line(line.text);
        to_tab(line);
      },
      stop);
  if (stop.stop_requested()) return;

  auto problems = state->problems.write();
  const bool current = same_workspace(*state, generation);
  const bool russian = ui_locale_is_russian(*state);
  if (!output) {
    const std::string& error = output.error().message();
    append_terminal_line(*state, run.tab_id, run.token, 1, error, stop);
    (void)set_terminal_run_state(*state, run.tab_id, run.token, false);
    if (!current) return;
    problems->diagnostics_running = false;
    set_problems_summary(*problems, kept_pair(texts::kDiagnosticsFailed, error), russian);
  } else {
    (void)set_terminal_run_state(*state, run.tab_id, run.token, output->success);
    if (!current) return;
    problems->diagnostics_running = false;
    // A failed build can still deliver problems: exit code 101 with three errors read replaces the
    // list with those three, while 101 with none read keeps the old list. A successful run without
    // problems takes the other branch and empties it.
    if (!output->success && reader.total() == 0) {
      // A run that failed before it told of any problem found none: it says why, and the list
      // stays as it was.
      set_problems_summary(*problems, failed_run_summary(*output, time_limit), russian);
    } else {
      const std::size_t total = reader.total();
      problems->problems = reader.take();
      ++problems->revision;
      // Counts only the problems held: with 12000 distinct ones read, held is 10000 and total
      // 12000, and a file whose problems all lie past the bound is not among the files.
      problems->files_with_problems = count_problem_files(problems->problems);
      const std::size_t held = problems->problems.size();
      const std::size_t files = problems->files_with_problems.size();
      set_problems_summary(*problems,
                           {problem_summary_text(held, total, files, false),
                            problem_summary_text(held, total, files, true)},
                           russian);
    }
  }
  // Relies on one of the branches above having just set the summary, whose text in both languages
  // becomes the status.
  set_status_forms(*state, *problems->summary_forms);
}

}  // namespace vy::app
