/*
 * Carries out the generic command tools by reading a call's arguments into a ToolCommand, running
 * it and copying the outcome into a ToolResult. run_command_tool does the reading and then passes
 * the command to run_tool_command, which takes the limits and the runner from the context.
 */
#include "core/mcp/tools/command_tools.h"

#include <utility>

#include "core/mcp/tools/tool_args.h"

namespace vy {

Result<ToolResult> run_tool_command(const ToolCall& call, const ToolContext& context,
                                    ToolCommand command, std::stop_token stop) {
  ToolCommandRun run;
  run.workspace_root = context.workspace_root;
  run.locale = context.locale;
  command.program = program_for_this_system(std::move(command.program));
  run.command = std::move(command);
  run.time_limit = context.command_time_limit;
  // The conditional yields a temporary, which the const reference keeps alive to the end of the
  // function.
  const ToolCommandRunner& runner =
      context.command_runner ? context.command_runner : default_tool_command_runner();
  auto output = runner(run, std::move(stop));
  // Only a run that gave no output is an error; a command that ran and failed returns a result
  // with success false.
  if (!output) return fail(output.error());
  ToolResult result;
  result.name = call.name;
  result.success = output->success;
  result.stdout = std::move(output->stdout_text);
  result.stderr = std::move(output->stderr_text);
  return result;
}

Result<ToolResult> run_command_tool(const ToolCall& call, const ToolContext& context,
                                    std::stop_token stop) {
  ToolArgs args(call.args);
  ToolCommand command;
  command.program = args.string("program").value_or("cargo");
  command.args = args.string_array("args").value_or(
      std::vector<std::string>{call.name == "check_syntax" ? "check" : "test"});
  command.cwd_rel = args.string("cwd_rel");
  // Asked after the last argument is read and before the run, so a rejected argument starts
  // nothing.
  if (Status read = args.status(); !read) return fail(read.error());
  return run_tool_command(call, context, std::move(command), std::move(stop));
}

}  // namespace vy
