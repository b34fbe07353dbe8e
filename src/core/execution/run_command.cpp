/*
 * Takes one project command from its folder check to a finished CommandOutput. The working folder
 * is confined first, the plan then selects a local process or a docker client, and watch_process
 * feeds every line through one lambda that both captures it and passes it on. A failed folder
 * check, start or watch returns an error, while a time-out or a cancellation is an ordinary result
 * with its flag set. The overload taking a CommandSpec only unpacks its fields into the first
 * function.
 */
#include "core/execution/run_command.h"

#include <utility>

#include "core/execution/execution_plan.h"
#include "core/execution/process_watch.h"
#include "core/i18n/translator.h"
#include "core/process/capped_output.h"

namespace vy {

namespace {

std::string timeout_message(const ExecutionContext& context) {
  // The cast drops fractions of a second: a limit of 1500 ms is reported as 1.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(context.timeout).count();
  return translate(context.locale, "execution-timeout", {{"seconds", std::to_string(seconds)}});
}

}  // namespace

Result<CommandOutput> run_command_streaming(const ExecutionContext& context,
                                            std::string_view program,
                                            const std::vector<std::string>& args,
                                            const std::optional<std::string>& cwd_rel,
                                            const OutputLineCallback& on_line,
                                            std::stop_token stop) {
  std::filesystem::path folder = context.root;
  if (cwd_rel) {
    auto resolved = confine_cwd(context.root, *cwd_rel);
    if (!resolved) return fail(cwd_outside_root_error(context, *cwd_rel));
    folder = std::move(*resolved);
  }

  ExecutionPlan plan = prepare_execution(context, program, args, folder, stop);
  // prepare_execution receives the same token, so a stop may arrive while it works. Checking
  // before the spawn means a job cancelled by then starts no process.
  if (stop.stop_requested()) {
    CommandOutput cancelled;
    cancelled.cancelled = true;
    return cancelled;
  }

  ProcessSpec command;
  // Only a local run gets the folder and context.env here. In a sandboxed run the folder is
  // already in the plan as the container's workdir.
  if (plan.sandbox) {
    command = docker_run_command(*plan.sandbox);
  } else {
    command.program = std::string(program);
    command.args = args;
    command.cwd = folder;
    command.env = context.env;
  }
  command.max_line_chars = context.max_output_chars;

  auto child = ChildProcess::spawn(command);
  if (!child) return fail(child.error());
  // Taken after the spawn, so time spent preparing the plan does not shorten the run.
  const auto deadline = std::chrono::steady_clock::now() + context.timeout;

  // Indexed by the numeric value of OutputStream: Stdout must be 0 and Stderr 1, as the take()
  // calls below assume.
  CappedOutput captured[2] = {CappedOutput(context.max_output_chars),
                              CappedOutput(context.max_output_chars)};
  OutputLine current;  // reused, so a line costs no allocation once its capacity is there
  const auto deliver = [&](OutputStream stream, std::string_view text) {
    captured[static_cast<int>(stream)].append_line(text);
    if (!on_line) return;
    current.text.assign(text);
    current.stream = stream;
    on_line(current);
  };
  // Delivered before watching starts, so it precedes the process's own lines, and it counts toward
  // the stderr cap.
  if (plan.warning) deliver(OutputStream::Stderr, *plan.warning);

  auto watched =
      watch_process(*child, deadline, kExitGrace, stop, context.max_output_chars, deliver);
  if (!watched) return fail(watched.error());

  CommandOutput output;
  // Killing the process group ends the docker client, but the container runs under the daemon and
  // must be removed by name. After a normal exit, --rm does that.
  if (watched->end != WatchEnd::Exited && plan.sandbox) {
    remove_sandbox_container(*plan.sandbox, context.docker_check_timeout);
  }
  output.stdout_text = captured[0].take();
  output.stderr_text = captured[1].take();
  switch (watched->end) {
    case WatchEnd::Exited:
      output.success = watched->exit.code == 0;
      output.exit_code = watched->exit.code;
      output.exit_signal = watched->exit.signal;
      break;
    case WatchEnd::TimedOut:
      output.timed_out = true;
      // Appended after take(), so a full capture cannot squeeze the message out.
      output.stderr_text += timeout_message(context);
      if (!output.stderr_text.ends_with('\n')) output.stderr_text += '\n';
      break;
    case WatchEnd::Cancelled:
      output.cancelled = true;
      break;
  }
  return output;
}

Result<CommandOutput> run_command_streaming(const ExecutionContext& context,
                                            const CommandSpec& command,
                                            const OutputLineCallback& on_line,
                                            std::stop_token stop) {
  return run_command_streaming(context, command.program, command.args, command.cwd_rel, on_line,
                               std::move(stop));
}

}  // namespace vy
