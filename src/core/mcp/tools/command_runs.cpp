/*
 * Runs one command for a tool and returns its two output texts and whether it succeeded. There are
 * two routes: run_local_tool_command checks the folder and starts the process itself, while the
 * default runner hands the command to the execution layer. Both apply the run's time limit and
 * output cap and list the provider key variables for removal, and both report a cancelled run as
 * an error, not as output.
 */
#include "core/mcp/tools/command_runs.h"

#include <system_error>
#include <utility>

#include "core/execution/execution_context.h"
#include "core/execution/program_search.h"
#include "core/execution/run_command.h"
#include "core/i18n/translator.h"
#include "core/process/capped_output.h"
#include "core/process/process.h"
#include "core/support/file_text.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

// canonical needs an existing path and resolves symbolic links, so the working folder is later
// compared with the root's real location. If the folder test itself fails, is_directory returns
// false and the root is refused as invalid.
Result<fs::path> canonical_root(const ToolCommandRun& run) {
  std::error_code error;
  fs::path root = fs::canonical(run.workspace_root, error);
  if (error) return fail(io_error_text(error.value()));
  if (!fs::is_directory(root, error)) {
    return fail(translate(run.locale, "execution-invalid-root", {{"path", root.string()}}));
  }
  return root;
}

// The run as the execution layer's context: its limits, and no provider key in a local child's
// environment (a sandboxed one gets no environment of ours at all).
Result<ExecutionContext> execution_context_for(const ToolCommandRun& run) {
  auto context = new_execution_context(run.workspace_root, run.locale);
  if (!context) return fail(context.error());
  context->timeout = run.time_limit;
  context->max_output_chars = run.output_cap;
  // An entry without a value stands for removing the variable, not for setting it to an empty
  // text.
  for (std::string_view variable : kProviderKeyVariables) {
    context->env.emplace_back(std::string(variable), std::nullopt);
  }
  return context;
}

// Through the execution layer: sandboxed when the workspace's sandbox is on and Docker answers,
// local otherwise, with the exit grace and the container clean-up of every IDE run.
Result<ToolCommandOutput> run_tool_command_in_context(const ToolCommandRun& run,
                                                      std::stop_token stop) {
  auto context = execution_context_for(run);
  if (!context) return fail(context.error());
  // The working folder is passed on still relative; this route does not resolve it here, unlike
  // the local one.
  const CommandSpec spec{run.command.program, run.command.args, run.command.cwd_rel};
  auto output = run_command_streaming(*context, spec, {}, std::move(stop));
  if (!output) return fail(output.error());
  if (output->cancelled) return fail("command cancelled");
  return ToolCommandOutput{std::move(output->stdout_text), std::move(output->stderr_text),
                           output->success};
}

}  // namespace

Result<ToolCommandOutput> run_local_tool_command(const ToolCommandRun& run, std::stop_token stop) {
  auto root = canonical_root(run);
  if (!root) return fail(root.error());
  fs::path folder = *root;
  if (run.command.cwd_rel) {
    // Done before the process is described, so a refused folder means that nothing is started.
    auto resolved = confine_cwd(*root, *run.command.cwd_rel);
    if (!resolved) {
      return fail(
          translate(run.locale, "execution-cwd-outside-root", {{"cwd", *run.command.cwd_rel}}));
    }
    folder = std::move(*resolved);
  }

  ProcessSpec spec;
  spec.program = run.command.program;
  spec.args = run.command.args;
  spec.cwd = std::move(folder);
  for (std::string_view variable : kProviderKeyVariables) {
    spec.env.emplace_back(std::string(variable), std::nullopt);
  }
  spec.time_limit = run.time_limit;
  // A line longer than the cap could not be kept whole anyway, so the cap also limits a single
  // line.
  spec.max_line_chars = run.output_cap;

  // Indexed by the numeric value of OutputStream: standard output must be 0 and standard error 1,
  // as the take() calls below assume.
  CappedOutput captured[2] = {CappedOutput(run.output_cap), CappedOutput(run.output_cap)};
  auto exit = run_process(spec, stop, [&](OutputStream stream, std::string_view line) {
    captured[static_cast<int>(stream)].append_line(line);
  });
  if (!exit) return fail(exit.error());
  if (exit->aborted) return fail("command cancelled");

  ToolCommandOutput output;
  output.stdout_text = captured[0].take();
  output.stderr_text = captured[1].take();
  output.success = exit->success();
  // A time-out is not an error: the output captured so far is returned, with a message added to
  // stderr. The seconds are cut to whole ones, so 60000 ms reads as 60 and 1500 ms as 1.
  if (exit->timed_out) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(run.time_limit).count();
    output.stderr_text +=
        translate(run.locale, "execution-timeout", {{"seconds", std::to_string(seconds)}});
    if (!output.stderr_text.ends_with('\n')) output.stderr_text += '\n';
  }
  return output;
}

ToolCommandRunner default_tool_command_runner() {
  return run_tool_command_in_context;
}

// PATH is searched only when the name is exactly "python". If neither name is found, "python"
// stays, and the failed start reports it.
std::string program_for_this_system(std::string program) {
  if (program == "python" && !program_on_path("python") && program_on_path("python3"))
    return "python3";
  return program;
}

}  // namespace vy
