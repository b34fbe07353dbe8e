/*
 * Checks how a repeated read-only tool call is blocked within a run, and how a step of tool calls
 * becomes conversation messages. The guard holds a generation number and the results remembered so
 * far; a call is checked, then remembered, and a mutating call then raises the generation so that
 * the same read may run again. The first tests drive those steps by hand, and the later ones go
 * through run_tool_step on a temporary workspace and through the collecting of calls from a model
 * response.
 */
#include "core/architect/duplicate_guard.h"

#include <gtest/gtest.h>

#include "core/architect/tool_step.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using nlohmann::ordered_json;

// Empty args become JSON null, which is not the same argument value as {}.
ToolCall call(std::string name, std::string_view args) {
  return ToolCall{std::move(name), args.empty() ? ordered_json() : ordered_json::parse(args)};
}

// Runs a sequence of calls through one guard; gives "run" or "blocked@<generation>" per call.
std::vector<std::string> outcomes(const std::vector<ToolCall>& calls) {
  DuplicateGuard guard;
  std::vector<std::string> seen;
  for (const ToolCall& c : calls) {
    // The check must come before the result is remembered, or a first call would find itself and
    // be blocked.
    if (auto blocked = check_duplicate_tool_call(c, guard.generation, guard.remembered)) {
      EXPECT_EQ(blocked->stderr, kDuplicateBlockedText);
      seen.push_back("blocked@" + std::to_string((*blocked->data)["generation"].get<int>()));
      continue;
    }
    // The remembered result is a failed one; a failed call blocks its repeat just the same.
    remember_tool_result(c, guard.generation, ToolResult{c.name, false, "", "x", std::nullopt},
                         guard.remembered);
    // Raised after the remember, so a write is filed under the generation it ran in and later
    // reads start under a new one.
    if (is_mutating_tool(c)) ++guard.generation;
    seen.push_back("run");
  }
  return seen;
}

TEST(DuplicateGuard, Sequences) {
  const auto read = call("read_file_excerpt", R"({"path":"a","start_line":1})");
  const auto reordered = call("read_file_excerpt", R"({"start_line":1,"path":"a"})");
  const auto write = call("write_file", R"({"path":"/abs","content":""})");
  struct Case {
    std::string name;
    std::vector<ToolCall> calls;
    std::vector<std::string> expected;
  };
  // In the second case the read runs in generation 0, the write raises it to 1, the read runs
  // again and its repeat is blocked@1. Arguments are compared as written out after parsing, so
  // spaces do not matter but member order does.
  const std::vector<Case> cases = {
      {"same read twice", {read, read}, {"run", "blocked@0"}},
      {"a write in between", {read, write, read, read}, {"run", "run", "run", "blocked@1"}},
      {"member order differs", {read, reordered}, {"run", "run"}},
      {"spaces differ",
       {call("semantic_search", R"({"query":"x"})"),
        call("semantic_search", R"({ "query" : "x" })")},
       {"run", "blocked@0"}},
      {"neither class", {call("git_status", "{}"), call("git_status", "{}")}, {"run", "run"}},
      {"git_commit keeps the generation",
       {read, call("git_commit", R"({"message":"m"})"), read},
       {"run", "run", "blocked@0"}},
      {"blocked stays blocked", {read, read, read}, {"run", "blocked@0", "blocked@0"}},
      {"empty args and null args",
       {call("get_file_tree", "{}"), call("get_file_tree", "")},
       {"run", "run"}},
      {"unregistered mutating tool advances",
       {read, call("run_tests", "{}"), read},
       {"run", "run", "run"}},
  };
  for (const Case& c : cases) EXPECT_EQ(outcomes(c.calls), c.expected) << c.name;
}

TEST(DuplicateGuard, KeysAndBlockedResult) {
  EXPECT_EQ(tool_call_key(call("get_file_tree", "{}"), 2), "2:get_file_tree:{}");
  EXPECT_EQ(tool_call_key(call("get_file_tree", ""), 2), "2:get_file_tree:null");
  DuplicateGuard guard;
  const auto read = call("read_file_excerpt", R"({"path":"a"})");
  // A default result is enough: the block depends on the key being there, not on what was
  // returned.
  remember_tool_result(read, 0, {}, guard.remembered);
  auto blocked = check_duplicate_tool_call(read, 0, guard.remembered);
  ASSERT_TRUE(blocked);
  EXPECT_EQ(format_tool_result_message(*blocked),
            "{\"tool_result\":{\"name\":\"read_file_excerpt\",\"success\":false,\"stdout\":\"\","
            "\"stderr\":\"Duplicate tool call blocked. Reuse the previous tool result already "
            "returned in this run.\",\"data\":{\"reason\":\"duplicate_read_only_tool_call\","
            "\"tool\":\"read_file_excerpt\",\"generation\":0}}}");
  EXPECT_EQ(kDuplicateBlockedText.size(), 89U);
}

TEST(ToolStep, RunsCallsInOrderAndGrowsTheConversation) {
  test::TempWorkspace workspace;
  workspace.write_file("a.txt", "one\ntwo\n");
  ToolRunInputs inputs{
      workspace.root(),
      "en",
      std::make_shared<const ToolRegistry>(build_tool_registry({false, true, false})),
      std::make_shared<const GraphSnapshot>(),
      std::chrono::seconds(5),
      nullptr};
  std::vector<std::string> reports;
  ToolActivitySink sink{[&](const ToolCall& c) { reports.push_back("call " + c.name); },
                        [&](const ToolResult& r) {
                          reports.push_back(std::string(r.success ? "ok " : "failed ") + r.name);
                        }};
  const auto read = call("read_file_excerpt", R"({"path":"a.txt"})");
  std::vector<llm::ChatMessage> conversation;
  DuplicateGuard guard;
  // The repeated read is answered by the guard and reported as failed; the hover fails for want of
  // a live runtime. Neither stops the calls after it.
  run_tool_step({read, read, call("lsp_hover", R"({"path":"a.txt"})"), call("run_tests", "{}")},
                conversation, guard, inputs, sink, {});
  EXPECT_EQ(reports, (std::vector<std::string>{"call read_file_excerpt", "ok read_file_excerpt",
                                               "call read_file_excerpt", "failed read_file_excerpt",
                                               "call lsp_hover", "failed lsp_hover",
                                               "call run_tests", "failed run_tests"}));
  // Four calls add two messages each, the call as assistant and its result as user, so index 5 is
  // the hover's result.
  ASSERT_EQ(conversation.size(), 8U);
  EXPECT_EQ(conversation[0].role, llm::MessageRole::Assistant);
  EXPECT_EQ(conversation[0].content, format_tool_call_message(read));
  EXPECT_EQ(conversation[1].role, llm::MessageRole::User);
  EXPECT_NE(conversation[5].content.find("\"stderr\":\"live IDE runtime is unavailable\","
                                         "\"data\":{\"reason\":\"tool_execution_failed\","
                                         "\"tool\":\"lsp_hover\",\"args\":{\"path\":\"a.txt\"}}"),
            std::string::npos);
  // run_tests counts as mutating even though it failed, so the generation goes from 0 to 1.
  EXPECT_EQ(guard.generation, 1U);
}

TEST(ToolStep, NativeCallsWinOverTextCalls) {
  llm::ChatResponse native{R"({"tool_call":{"name":"b","args":{}}})", {call("a", "{}")}, nullptr};
  EXPECT_EQ(collect_tool_calls(native), (std::vector<ToolCall>{call("a", "{}")}));
  // Only the first call in the text is taken, so c is left out.
  llm::ChatResponse text{
      R"({"tool_call":{"name":"b","args":{}}} {"tool_call":{"name":"c","args":{}}})", {}, nullptr};
  EXPECT_EQ(collect_tool_calls(text), (std::vector<ToolCall>{call("b", "{}")}));
  EXPECT_TRUE(collect_tool_calls({"plain answer", {}, nullptr}).empty());
}

}  // namespace
}  // namespace vy
