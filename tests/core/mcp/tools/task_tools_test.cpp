/*
 * Tests listing and running the tasks detected in a workspace. Listing is checked through
 * call_tool, and the line format and task lookup also directly on hand-written records. Running
 * goes through the same call with StubPrograms on PATH, so real child processes echo their
 * arguments and working folder back for comparison. Refused arguments come back as errors, while a
 * command that fails or runs out of time is a result with success set to false.
 */
#include "core/mcp/tools/task_tools.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/i18n/translator.h"
#include "core/mcp/workspace_tasks.h"
#include "stub_programs.h"
#include "support/temp_workspace.h"
#include "tool_calls.h"

namespace vy {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;
using namespace vy::test;

// An empty workspace still gives a data object with an empty "tasks" array, and the lines are
// joined without a final newline.
TEST(GetWorkspaceTasks, ListsDetectedTasksAsLines) {
  TempWorkspace empty;
  const auto none = call_tool(tool_context(empty.root()), "get_workspace_tasks", "{}");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->success);
  EXPECT_EQ(none->stdout, "");
  EXPECT_EQ(*none->data, ordered_json::parse(R"({"tasks":[]})"));

  TempWorkspace cargo;
  cargo.write_file("Cargo.toml", "[package]\nname = \"x\"\n");
  const auto listed = call_tool(tool_context(cargo.root()), "get_workspace_tasks", "{}");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->stdout, "check | cargo check\ntest | cargo test\nbuild | cargo build");
  EXPECT_EQ(listed->data->at("tasks"),
            ordered_json({cargo_workspace_task("check"), cargo_workspace_task("test"),
                          cargo_workspace_task("build")}));
}

TEST(GetWorkspaceTasks, DepthIsClampedAndDefaultsToTwo) {
  TempWorkspace ws;
  ws.write_file("crates/core/Cargo.toml", "");  // too deep for any depth
  ws.write_file("app/Cargo.toml", "");          // one folder below the root: depth 2 and more
  // Gives the number of tasks found, or 99 on an error, a count that matches none of the expected
  // values.
  auto lines = [&](const char* args) {
    const auto result = call_tool(tool_context(ws.root()), "get_workspace_tasks", args);
    return result ? result->data->at("tasks").size() : 99u;
  };
  // 0 behaves as 1, which looks at the root alone, where this workspace has no manifest.
  EXPECT_EQ(lines(R"({"max_depth":0})"), 0u);
  EXPECT_EQ(lines(R"({"max_depth":1})"), 0u);
  // 9 is cut down, so only app/Cargo.toml is found and gives its three tasks; the manifest two
  // folders down stays unseen.
  EXPECT_EQ(lines(R"({"max_depth":9})"), 3u);
  for (const char* args : {R"({"max_depth":null})", "null"}) EXPECT_EQ(lines(args), 3u) << args;
  // 3.0 is refused although its value is whole: the JSON number itself must be an integer.
  for (const char* args : {R"({"max_depth":-1})", R"({"max_depth":2.5})", R"({"max_depth":3.0})",
                           R"({"max_depth":"4"})"}) {
    EXPECT_EQ(error_of(call_tool(tool_context(ws.root()), "get_workspace_tasks", args)),
              "max_depth must be a non-negative integer")
        << args;
  }
}

TEST(WorkspaceTaskLines, FormatAndFind) {
  EXPECT_EQ(format_workspace_task_line(
                ordered_json::parse(R"({"kind":"build","program":"pnpm","args":["run","build"]})")),
            "build | pnpm run build");
  // Each part falls back separately: a kind that isn't text becomes "task", a missing program "-",
  // and args that aren't an array give nothing, which leaves the space after the dash.
  EXPECT_EQ(format_workspace_task_line(ordered_json::parse(R"({"kind":1,"args":"x"})")),
            "task | - ");
  // The 2 is skipped while the text arguments on either side are kept.
  EXPECT_EQ(
      format_workspace_task_line(ordered_json::parse(R"({"program":"p","args":["a",2,"b"]})")),
      "task | p a b");
  EXPECT_EQ(format_workspace_task_line(ordered_json::parse("[1]")), "task | - ");

  const std::vector<ordered_json> tasks = {
      ordered_json::parse(R"({"id":"node:npm:lint","kind":"lint"})"),
      ordered_json::parse(R"({"id":"rust:build","kind":"build"})"),
      ordered_json::parse(R"({"id":"python:lint","kind":"lint"})"),
      ordered_json::parse(R"({"id":7,"kind":"test"})"),
  };
  // Returns the id as JSON, quotes included, so that the numeric id 7 can't be mistaken for the
  // text "7".
  auto found = [&](std::optional<std::string> id, std::optional<std::string> kind) {
    const ordered_json* task = find_workspace_task(tasks, id, kind);
    return task == nullptr ? std::string("none") : task->at("id").dump();
  };
  EXPECT_EQ(found("rust:build", std::nullopt), "\"rust:build\"");
  // Ids are compared exactly, letter case included.
  EXPECT_EQ(found("Rust:Build", std::nullopt), "none");
  EXPECT_EQ(found(std::nullopt, "lint"), "\"node:npm:lint\"");
  // Each record is tested against both the id and the kind before the next is looked at. The npm
  // record comes first and matches by kind, so the exact id further down is not reached.
  EXPECT_EQ(found("python:lint", "lint"), "\"node:npm:lint\"");  // an earlier kind match wins
  EXPECT_EQ(found("missing", "build"), "\"rust:build\"");
  // An id stored as a number doesn't match its text form.
  EXPECT_EQ(found("7", std::nullopt), "none");
  EXPECT_EQ(found(std::nullopt, std::nullopt), "none");
}

TEST(RunWorkspaceTask, ChoosesAndRunsADetectedTask) {
  TempWorkspace ws;
  ws.write_file("Cargo.toml", "[package]\nname = \"x\"\n");
  // Must stay alive for the whole test: the stubs sit in a temporary folder that it owns, and PATH
  // points there.
  StubPrograms stubs({"cargo"});
  const ToolContext context = tool_context(ws.root());
  const std::string in_root = "cwd: " + ws.root().string() + "\n";

  // The space and tab around the id are trimmed before the lookup.
  const auto test = call_tool(context, "run_workspace_task", R"({"task_id":" rust:test\t"})");
  ASSERT_TRUE(test) << error_of(test);
  // Compares the entire result: the stub's echo in stdout, the docker warning ahead of the stub's
  // own "err" in stderr, and the chosen task record as data.
  EXPECT_EQ(*test, (ToolResult{"run_workspace_task", true, "cargo test\n" + in_root,
                               kNoDockerLine + "err\n",
                               ordered_json({{"task", cargo_workspace_task("test")}})}));

  // A kind when the id matches nothing.
  const auto build =
      call_tool(context, "run_workspace_task", R"({"task_id":"nope","kind":" build "})");
  ASSERT_TRUE(build) << error_of(build);
  EXPECT_EQ(build->stdout, "cargo build\n" + in_root);

  // A task that fails is a result, not an error.
  stubs.env().set("VY_STUB_EXIT", "2");
  // The stub now exits with 2; its output and the task record are still handed back in full.
  const auto failed = call_tool(context, "run_workspace_task", R"({"kind":"check"})");
  ASSERT_TRUE(failed) << error_of(failed);
  EXPECT_FALSE(failed->success);
  EXPECT_EQ(failed->stdout, "cargo check\n" + in_root);
  EXPECT_EQ(failed->stderr, kNoDockerLine + "err\n");
  EXPECT_EQ(*failed->data, ordered_json({{"task", cargo_workspace_task("check")}}));
}

TEST(RunWorkspaceTask, RefusalsBeforeAnyRun) {
  TempWorkspace ws;
  ws.write_file("Cargo.toml", "");
  StubPrograms stubs({"cargo"});
  const ToolContext context = tool_context(ws.root());
  // Text that is blank after trimming counts as missing, just like null, so none of these names a
  // task.
  for (const char* args : {"{}", "null", R"({"task_id":""})", R"({"task_id":"  ","kind":""})",
                           R"({"task_id":null,"kind":null})"}) {
    EXPECT_EQ(error_of(call_tool(context, "run_workspace_task", args)),
              "task_id or kind is required")
        << args;
  }
  // A value of the wrong type is reported as such and not treated as absent.
  EXPECT_EQ(error_of(call_tool(context, "run_workspace_task", R"({"task_id":5})")),
            "task_id must be a string");
  EXPECT_EQ(error_of(call_tool(context, "run_workspace_task", R"({"kind":["test"]})")),
            "kind must be a string");
  // With no kind to fall back on, a wrong letter case in the id finds nothing.
  EXPECT_EQ(error_of(call_tool(context, "run_workspace_task", R"({"task_id":"rust:Test"})")),
            "workspace task not found");
  TempWorkspace empty;
  EXPECT_EQ(
      error_of(call_tool(tool_context(empty.root()), "run_workspace_task", R"({"kind":"test"})")),
      "workspace task not found");
}

TEST(RunWorkspaceTask, SubfolderTasksRunThereAndPythonFallsBackToPython3) {
  TempWorkspace ws;
  ws.write_file("app/Cargo.toml", "");
  ws.write_file("pyproject.toml", "");
  // With the stubs alone on PATH there is no "python" to be found, which forces the fallback to
  // python3 even on a machine that has both.
  StubPrograms stubs({"cargo", "python3"}, /*only=*/true);
  const ToolContext context = tool_context(ws.root());

  const auto app = call_tool(context, "run_workspace_task", R"({"kind":"build"})");
  ASSERT_TRUE(app) << error_of(app);
  // The command runs in the folder holding the manifest, not in the workspace root.
  EXPECT_EQ(app->stdout, "cargo build\ncwd: " + ws.root().string() + "/app\n");

  const auto python = call_tool(context, "run_workspace_task", R"({"task_id":"python:test"})");
  ASSERT_TRUE(python) << error_of(python);
  EXPECT_EQ(python->stdout, "python3 -m pytest\ncwd: " + ws.root().string() + "\n");
  EXPECT_EQ(python->data->at("task").at("program"), "python");  // the record as detected
}

TEST(RunWorkspaceTask, ARunPastTheTimeLimit) {
  TempWorkspace ws;
  ws.write_file("Cargo.toml", "");
  StubPrograms stubs({"cargo"});
  // The stub prints its lines first and then sleeps for 30 s, so the limit strikes after there is
  // output to keep.
  stubs.env().set("VY_STUB_HANG", "1");
  ToolContext context = tool_context(ws.root());
  // 1000 ms appears in the message as "1" second. The limit must leave the stub time to print, yet
  // stay far below its sleep.
  context.command_time_limit = 1000ms;
  const auto result = call_tool(context, "run_workspace_task", R"({"kind":"test"})");
  ASSERT_TRUE(result) << error_of(result);
  EXPECT_FALSE(result->success);
  // What was written before the limit is kept, and the timeout text follows on its own line.
  EXPECT_EQ(result->stderr, kNoDockerLine + "err\n" +
                                translate("en", "execution-timeout", {{"seconds", "1"}}) + "\n");
}

}  // namespace
}  // namespace vy
