#include "core/mcp/tools/task_tools.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/mcp/workspace_tasks.h"
#include "support/temp_workspace.h"
#include "tool_calls.h"

namespace vy {
namespace {

using nlohmann::ordered_json;
using namespace vy::test;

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
  auto lines = [&](const char* args) {
    const auto result = call_tool(tool_context(ws.root()), "get_workspace_tasks", args);
    return result ? result->data->at("tasks").size() : 99u;
  };
  EXPECT_EQ(lines(R"({"max_depth":0})"), 0u);
  EXPECT_EQ(lines(R"({"max_depth":1})"), 0u);
  EXPECT_EQ(lines(R"({"max_depth":9})"), 3u);
  for (const char* args : {R"({"max_depth":-1})", R"({"max_depth":2.5})", R"({"max_depth":3.0})",
                           R"({"max_depth":"4"})", "null"}) {
    EXPECT_EQ(lines(args), 3u) << args;
  }
}

TEST(WorkspaceTaskLines, FormatAndFind) {
  EXPECT_EQ(format_workspace_task_line(
                ordered_json::parse(R"({"kind":"build","program":"pnpm","args":["run","build"]})")),
            "build | pnpm run build");
  EXPECT_EQ(format_workspace_task_line(ordered_json::parse(R"({"kind":1,"args":"x"})")),
            "task | - ");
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
  auto found = [&](std::optional<std::string> id, std::optional<std::string> kind) {
    const ordered_json* task = find_workspace_task(tasks, id, kind);
    return task == nullptr ? std::string("none") : task->at("id").dump();
  };
  EXPECT_EQ(found("rust:build", std::nullopt), "\"rust:build\"");
  EXPECT_EQ(found("Rust:Build", std::nullopt), "none");
  EXPECT_EQ(found(std::nullopt, "lint"), "\"node:npm:lint\"");
  EXPECT_EQ(found("python:lint", "lint"), "\"node:npm:lint\"");  // an earlier kind match wins
  EXPECT_EQ(found("missing", "build"), "\"rust:build\"");
  EXPECT_EQ(found("7", std::nullopt), "none");
  EXPECT_EQ(found(std::nullopt, std::nullopt), "none");
}

}  // namespace
}  // namespace vy
