#include "core/mcp/tools/git_tools.h"

#include <iterator>
#include <string>
#include <vector>

#include "core/fs_context/path_confinement.h"
#include "core/mcp/tools/command_runs.h"
#include "core/mcp/tools/tool_args.h"

namespace vy {

namespace {

// One git run in the root: always local, with literal pathspecs.
Result<ToolCommandOutput> run_git(const ToolContext& context, std::vector<std::string> args,
                                  const std::stop_token& stop) {
  ToolCommandRun run;
  run.workspace_root = context.workspace_root;
  run.locale = context.locale;
  run.command.program = "git";
  run.command.args = {"--literal-pathspecs"};
  run.command.args.insert(run.command.args.end(), std::make_move_iterator(args.begin()),
                          std::make_move_iterator(args.end()));
  run.time_limit = context.command_time_limit;
  return run_local_tool_command(run, stop);
}

ToolResult git_result(const ToolCall& call, ToolCommandOutput run) {
  ToolResult result;
  result.name = call.name;
  result.success = run.success;
  result.stdout = std::move(run.stdout_text);
  result.stderr = std::move(run.stderr_text);
  return result;
}

// The optional "path": a JSON string that passes the relative-path rule.
Result<std::optional<std::string>> path_argument(ToolArgs& args) {
  std::optional<std::string> path = args.string("path");
  if (Status read = args.status(); !read) return fail(read.error());
  if (path) {
    if (Status status = validate_relative_path(*path); !status) return fail(status.error());
  }
  return path;
}

}  // namespace

Result<ToolResult> git_status_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token stop) {
  auto run = run_git(context, {"status"}, stop);
  if (!run) return fail(run.error());
  return git_result(call, std::move(*run));
}

Result<ToolResult> git_diff_tool(const ToolCall& call, const ToolContext& context,
                                 std::stop_token stop) {
  ToolArgs args(call.args);
  auto path = path_argument(args);
  if (!path) return fail(path.error());
  std::vector<std::string> git_args = {"diff"};
  if (*path) git_args.insert(git_args.end(), {"--", **path});
  auto run = run_git(context, std::move(git_args), stop);
  if (!run) return fail(run.error());
  return git_result(call, std::move(*run));
}

Result<ToolResult> git_commit_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token stop) {
  ToolArgs args(call.args);
  const std::string message = args.string("message").value_or("Commit by IDE AI");
  auto path = path_argument(args);
  if (!path) return fail(path.error());
  // "." keeps both runs inside the workspace when it is a folder of a larger work tree.
  const std::string scope = path->value_or(".");
  std::vector<std::string> add = {"add"};
  if (!*path) add.push_back("-A");
  add.insert(add.end(), {"--", scope});
  auto staged = run_git(context, std::move(add), stop);
  if (!staged) return fail(staged.error());
  if (!staged->success) {
    staged->stderr_text = "Failed to git add: " + staged->stderr_text;
    return git_result(call, std::move(*staged));
  }
  auto committed = run_git(context, {"commit", "-m", message, "--", scope}, stop);
  if (!committed) return fail(committed.error());
  return git_result(call, std::move(*committed));
}

}  // namespace vy
