#include "core/mcp/tools/git_tools.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/i18n/translator.h"
#include "core/mcp/tool_guard.h"
#include "core/mcp/tools/tool_args.h"
#include "core/process/capped_output.h"
#include "core/process/process.h"
#include "core/support/file_text.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kOutputCap = 120'000;

struct GitRun {
  bool success = false;
  std::string stdout;
  std::string stderr;
};

// The workspace root as the runs use it: canonical, and a folder.
Result<fs::path> run_root(const ToolContext& context) {
  std::error_code error;
  fs::path root = fs::canonical(context.workspace_root, error);
  if (error) return fail(io_error_text(error.value()));
  if (!fs::is_directory(root, error)) {
    return fail(translate(context.locale, "execution-invalid-root", {{"path", root.string()}}));
  }
  return root;
}

// One git run in the root: local, output captured within the cap, stopped at the time limit.
Result<GitRun> run_git(const fs::path& root, const ToolContext& context,
                       std::vector<std::string> args, const std::stop_token& stop) {
  ProcessSpec spec;
  spec.program = "git";
  spec.args = {"--literal-pathspecs"};
  spec.args.insert(spec.args.end(), std::make_move_iterator(args.begin()),
                   std::make_move_iterator(args.end()));
  spec.cwd = root;
  // No provider key reaches a program started for the assistant.
  spec.env = {{"DEEPSEEK_API_KEY", std::nullopt}, {"OLLAMA_API_KEY", std::nullopt}};
  spec.time_limit = context.command_time_limit;
  spec.max_line_chars = kOutputCap;

  CappedOutput out(kOutputCap);
  CappedOutput err(kOutputCap);
  auto exit = run_process(spec, stop, [&](OutputStream stream, std::string_view line) {
    (stream == OutputStream::Stdout ? out : err).append_line(line);
  });
  if (!exit) return fail(exit.error());
  if (exit->aborted) return fail("command cancelled");
  GitRun run{exit->success(), out.take(), err.take()};
  if (exit->timed_out) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(context.command_time_limit).count();
    run.stderr +=
        translate(context.locale, "execution-timeout", {{"seconds", std::to_string(seconds)}});
    if (!run.stderr.ends_with('\n')) run.stderr += '\n';
  }
  return run;
}

ToolResult git_result(const ToolCall& call, GitRun run) {
  ToolResult result;
  result.name = call.name;
  result.success = run.success;
  result.stdout = std::move(run.stdout);
  result.stderr = std::move(run.stderr);
  return result;
}

// The optional "path": a JSON string that passes the relative-path rule.
Result<std::optional<std::string>> path_argument(const ToolCall& call) {
  std::optional<std::string> path = string_arg(call.args, "path");
  if (path) {
    if (Status status = validate_relative_path(*path); !status) return fail(status.error());
  }
  return path;
}

}  // namespace

Result<ToolResult> git_status_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token stop) {
  auto root = run_root(context);
  if (!root) return fail(root.error());
  auto run = run_git(*root, context, {"status"}, stop);
  if (!run) return fail(run.error());
  return git_result(call, std::move(*run));
}

Result<ToolResult> git_diff_tool(const ToolCall& call, const ToolContext& context,
                                 std::stop_token stop) {
  auto path = path_argument(call);
  if (!path) return fail(path.error());
  auto root = run_root(context);
  if (!root) return fail(root.error());
  std::vector<std::string> args = {"diff"};
  if (*path) args.insert(args.end(), {"--", **path});
  auto run = run_git(*root, context, std::move(args), stop);
  if (!run) return fail(run.error());
  return git_result(call, std::move(*run));
}

Result<ToolResult> git_commit_tool(const ToolCall& call, const ToolContext& context,
                                   std::stop_token stop) {
  const std::string message = string_arg(call.args, "message").value_or("Commit by IDE AI");
  auto path = path_argument(call);
  if (!path) return fail(path.error());
  auto root = run_root(context);
  if (!root) return fail(root.error());
  // "." keeps both runs inside the workspace when it is a folder of a larger work tree.
  const std::string scope = path->value_or(".");
  std::vector<std::string> add = {"add"};
  if (!*path) add.push_back("-A");
  add.insert(add.end(), {"--", scope});
  auto staged = run_git(*root, context, std::move(add), stop);
  if (!staged) return fail(staged.error());
  if (!staged->success) {
    staged->stderr = "Failed to git add: " + staged->stderr;
    return git_result(call, std::move(*staged));
  }
  auto committed = run_git(*root, context, {"commit", "-m", message, "--", scope}, stop);
  if (!committed) return fail(committed.error());
  return git_result(call, std::move(*committed));
}

}  // namespace vy
