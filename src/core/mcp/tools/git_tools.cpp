#include "core/mcp/tools/git_tools.h"

#include <iterator>
#include <string>
#include <vector>

#include "core/fs_context/path_confinement.h"
#include "core/fs_context/path_filters.h"
#include "core/mcp/tools/command_runs.h"
#include "core/mcp/tools/tool_args.h"
#include "core/support/writer_scratch.h"

namespace vy {

namespace {

// One git run in the root: always local, with literal pathspecs (or, with `magic`, pathspecs
// that each say how they are meant).
Result<ToolCommandOutput> run_git(const ToolContext& context, std::vector<std::string> args,
                                  const std::stop_token& stop, bool magic = false) {
  ToolCommandRun run;
  run.workspace_root = context.workspace_root;
  run.locale = context.locale;
  run.command.program = "git";
  if (!magic) run.command.args = {"--literal-pathspecs"};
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
  // "." keeps both runs inside the workspace when it is a folder of a larger work tree. A named
  // path stays literal; the whole workspace leaves out a file writer's temporary or kept files,
  // and the texts a recovery kept.
  const bool whole = !*path;
  std::vector<std::string> scope = {path->value_or(".")};
  if (whole) {
    scope.emplace_back(kWriterScratchPathspec);
    scope.emplace_back(kRecoveredPathspec);
  }
  std::vector<std::string> add = {"add"};
  if (whole) add.push_back("-A");
  add.push_back("--");
  add.insert(add.end(), scope.begin(), scope.end());
  auto staged = run_git(context, std::move(add), stop, whole);
  if (!staged) return fail(staged.error());
  if (!staged->success) {
    staged->stderr_text = "Failed to git add: " + staged->stderr_text;
    return git_result(call, std::move(*staged));
  }
  std::vector<std::string> commit = {"commit", "-m", message, "--"};
  commit.insert(commit.end(), scope.begin(), scope.end());
  auto committed = run_git(context, std::move(commit), stop, whole);
  if (!committed) return fail(committed.error());
  return git_result(call, std::move(*committed));
}

}  // namespace vy
