/*
 * Checks the order in which the dispatcher settles a tool call: first whether the registry offers
 * the tool, then whether its arguments were valid JSON, then the guard, and only then a handler or
 * the live runtime. Many rows hold more than one fault, so the message that comes back shows which
 * step ran first. ScriptedRuntime takes the place of the live IDE side and records its calls,
 * which lets a test also show that nothing reached it. The last test covers how handlers name
 * arguments that are missing or of the wrong type.
 */
#include "core/mcp/tools/dispatcher.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/i18n/translator.h"
#include "support/temp_workspace.h"
#include "tool_calls.h"

namespace vy {
namespace {

using nlohmann::ordered_json;
using namespace vy::test;

// Builds the expected text from the same catalogue the dispatcher's message is compared with, for
// either language.
std::string unknown_text(const char* locale, const char* tool) {
  return translate(locale, "mcp-unknown-tool", {{"tool", tool}});
}

// Answers every call with what the test set, and remembers what it was given.
class ScriptedRuntime : public LiveIdeRuntime {
 public:
  // These are the three outcomes a runtime can give: a result, an empty optional when it does not
  // serve the tool, and an error. The dispatcher treats each one differently.
  enum class Answer { Result, None, Error };
  explicit ScriptedRuntime(Answer answer) : answer_(answer) {}

  // The call is recorded before the answer is chosen, so declined and failed calls are remembered
  // too.
  Result<std::optional<ToolResult>> call_tool(const ToolCall& call,
                                              const std::filesystem::path& workspace_root,
                                              std::string_view locale, const GraphSnapshot* graph,
                                              std::stop_token) override {
    calls.push_back(call);
    root = workspace_root;
    // Copied because the view may no longer be valid when the test reads it after the call.
    seen_locale = std::string(locale);
    seen_graph = graph;
    switch (answer_) {
      case Answer::Result:
        // The name differs from the tools called, so a test can tell whether the dispatcher
        // replaces it.
        return std::optional<ToolResult>(
            ToolResult{"renamed-by-runtime", false, "out", "", std::nullopt});
      case Answer::None:
        return std::optional<ToolResult>();
      case Answer::Error:
        return fail("language server crashed");
    }
    // Reached only if answer_ holds none of the listed values; without it the function could end
    // without returning.
    return fail("unreachable");
  }

  std::vector<ToolCall> calls;
  std::filesystem::path root;
  std::string seen_locale;
  const GraphSnapshot* seen_graph = nullptr;

 private:
  Answer answer_;
};

// Several rows also break a guard rule, such as "../x" or "rm -rf /". Getting the unknown tool
// message for them shows that the registry is asked first. A null registry counts as one that
// offers nothing.
TEST(Dispatcher, UnknownToolsInBothLanguagesBeforeAnyGuard) {
  TempWorkspace ws;
  // Permission to write alone does not bring in the command tools or the two LSP tools that change
  // code.
  const auto agent_registry = registry_for({.allow_write = true});
  const struct {
    const char* locale;
    const char* tool;
    const char* args;
    std::shared_ptr<const ToolRegistry> registry;
  } cases[] = {
      {"en", "delete_file", R"({"path":"../x"})", registry_for()},
      {"ru-RU", "delete_file", R"({"path":"../x"})", registry_for()},
      {"en", "Read_File_Excerpt", R"({"path":"a.txt"})", registry_for()},
      {"en", "run_tests", R"({"program":"rm","args":["-rf","/"]})", agent_registry},
      {"ru", "check_syntax", R"({})", agent_registry},
      {"en", "lsp_rename_symbol", R"({"path":"../x"})", agent_registry},
      {"en", "lsp_apply_code_action", R"(null)", agent_registry},
      {"en", "read_file_excerpt", R"({"path":"a.txt"})", nullptr},
  };
  for (const auto& c : cases) {
    const auto result = call_tool(tool_context(ws.root(), c.locale, c.registry), c.tool, c.args);
    EXPECT_EQ(error_of(result), unknown_text(c.locale, c.tool)) << c.tool << " " << c.locale;
  }
  // The loop above compares one translation with another, so a missing catalogue entry could match
  // itself. These literals pin the real wording.
  EXPECT_NE(unknown_text("en", "x").find("Unknown tool: "), std::string::npos);
  EXPECT_NE(unknown_text("ru-RU", "x").find("Неизвестный инструмент: "), std::string::npos);
}

TEST(Dispatcher, GuardRunsBeforeHandlerAndRuntime) {
  TempWorkspace ws;
  ws.mkdir(".git/hooks");
  // This runtime answers whatever it is asked, so a refusal can only come from a step before it.
  ScriptedRuntime runtime(ScriptedRuntime::Answer::Result);
  ToolContext context = tool_context(ws.root());
  context.live_runtime = &runtime;
  EXPECT_EQ(error_of(call_tool(context, "lsp_hover", R"({"path":"../x","language":"rust"})")),
            "parent traversal is not allowed");
  EXPECT_EQ(error_of(call_tool(context, "get_live_diagnostics",
                               R"({"path":"../secret.rs","language":"rust"})")),
            "parent traversal is not allowed");
  EXPECT_EQ(error_of(call_tool(context, "read_file_excerpt", R"({"path":"/etc/hostname"})")),
            "absolute paths are not allowed");
  // The hooks folder exists, so nothing but the guard stands between this call and a new file
  // there. The check for an empty folder below confirms that none was written.
  EXPECT_EQ(error_of(call_tool(context, "write_file",
                               R"({"path":".git/hooks/pre-commit","content":"#!/bin/sh\n"})")),
            "writes into .git are not allowed");
  EXPECT_EQ(error_of(call_tool(context, "write_file",
                               R"({"path":".GIT\\hooks\\post-checkout","content":"x"})")),
            "writes into .git are not allowed");
  EXPECT_TRUE(std::filesystem::is_empty(ws.path(".git/hooks")));
  EXPECT_TRUE(runtime.calls.empty());
  // Null arguments hold no path for the guard to object to, so the call reaches the handler, which
  // reports the missing argument.
  EXPECT_EQ(error_of(call_tool(context, "read_file_excerpt", "null")), "path is required");
}

// Arguments the model wrote as broken JSON reach no guard and no handler: the call names the fault
// instead of a missing argument. An unknown tool still says so first.
TEST(Dispatcher, ArgumentsThatAreNotJsonAreReported) {
  TempWorkspace ws;
  const std::string fault = "EOF while parsing an object at line 1 column 10";
  auto broken = [&](const char* tool) {
    // The constructor stores the broken text as a JSON string and does not parse it. The third
    // field carries the parser's message, and that field is what makes the dispatcher stop.
    return execute_tool_call(ToolCall{tool, ordered_json(R"({"path":"a)"), fault},
                             tool_context(ws.root()));
  };
  for (const char* tool : {"read_file_excerpt", "write_file", "run_tests", "lsp_hover"}) {
    EXPECT_EQ(error_of(broken(tool)), "invalid tool arguments: " + fault) << tool;
  }
  EXPECT_EQ(error_of(broken("delete_file")), unknown_text("en", "delete_file"));
  // write_file was among the tools called, and the broken text names the path "a", so a file with
  // that name would mean the handler had run.
  EXPECT_FALSE(std::filesystem::exists(ws.path("a")));
}

// The arguments satisfy the guard and the tools are registered, so the missing runtime is the only
// thing left to report. The message is the same in both locales.
TEST(Dispatcher, LiveToolsWithoutARuntime) {
  TempWorkspace ws;
  for (const char* locale : {"en", "ru-RU"}) {
    for (const char* tool :
         {"get_live_diagnostics", "lsp_hover", "lsp_definition", "lsp_references",
          "lsp_list_code_actions", "lsp_rename_symbol", "lsp_apply_code_action"}) {
      const auto result =
          call_tool(tool_context(ws.root(), locale), tool,
                    R"({"path":"src/main.rs","language":"rust","line":1,"character":2})");
      EXPECT_EQ(error_of(result), "live IDE runtime is unavailable") << tool << " " << locale;
    }
  }
}

TEST(Dispatcher, LiveRuntimeAnswers) {
  TempWorkspace ws;
  const char* args = R"({"path":"src/main.rs","language":"rust","line":3,"character":4})";
  // An empty snapshot is enough, because the test compares only the pointer that reaches the
  // runtime.
  auto graph = std::make_shared<const GraphSnapshot>();

  ScriptedRuntime serving(ScriptedRuntime::Answer::Result);
  ToolContext context = tool_context(ws.root(), "ru-RU");
  context.graph = graph;
  // The context holds a plain pointer, so each runtime must live until the calls made with it are
  // over.
  context.live_runtime = &serving;
  const auto served = call_tool(context, "lsp_definition", args);
  ASSERT_TRUE(served) << served.error().message();
  // The runtime's result comes back unchanged, with its own name and its success flag of false.
  EXPECT_EQ(*served, (ToolResult{"renamed-by-runtime", false, "out", "", std::nullopt}));
  ASSERT_EQ(serving.calls.size(), 1u);
  EXPECT_EQ(serving.calls[0], (ToolCall{"lsp_definition", ordered_json::parse(args)}));
  EXPECT_EQ(serving.root, ws.root());
  EXPECT_EQ(serving.seen_locale, "ru-RU");
  EXPECT_EQ(serving.seen_graph, graph.get());

  // A runtime that declines one of the catalogue's live tools gives the same message as having no
  // runtime at all.
  ScriptedRuntime declining(ScriptedRuntime::Answer::None);
  context.live_runtime = &declining;
  EXPECT_EQ(error_of(call_tool(context, "lsp_definition", args)),
            "live IDE runtime is unavailable");

  ScriptedRuntime failing(ScriptedRuntime::Answer::Error);
  context.live_runtime = &failing;
  // An error from the runtime is passed on as it is and is not replaced by the unavailable
  // message.
  EXPECT_EQ(error_of(call_tool(context, "lsp_references", args)), "language server crashed");
}

// This tool is registered but has no built-in handler, so it works only if a runtime takes it.
// When there is no runtime, or it declines, the tool is reported as unknown, where a catalogue
// tool would be called unavailable. A runtime error still comes through unchanged.
TEST(Dispatcher, ARegisteredToolOutsideTheCatalogueOnlyARuntimeServes) {
  TempWorkspace ws;
  // The registry is created as non-const so that the extra entry can be added before the context
  // takes it.
  auto registry = std::make_shared<ToolRegistry>(build_tool_registry({.allow_write = true}));
  (*registry)["project_stats"] =
      ToolDefinition{"project_stats", "Counts lines.", ordered_json::object()};
  ToolContext context = tool_context(ws.root(), "en", registry);

  EXPECT_EQ(error_of(call_tool(context, "project_stats", "{}")),
            unknown_text("en", "project_stats"));
  ScriptedRuntime serving(ScriptedRuntime::Answer::Result);
  context.live_runtime = &serving;
  const auto served = call_tool(context, "project_stats", "{}");
  ASSERT_TRUE(served) << served.error().message();
  EXPECT_EQ(served->name, "renamed-by-runtime");
  ScriptedRuntime declining(ScriptedRuntime::Answer::None);
  context.live_runtime = &declining;
  EXPECT_EQ(error_of(call_tool(context, "project_stats", "{}")),
            unknown_text("en", "project_stats"));
  ScriptedRuntime failing(ScriptedRuntime::Answer::Error);
  context.live_runtime = &failing;
  EXPECT_EQ(error_of(call_tool(context, "project_stats", "{}")), "language server crashed");
}

// Null counts as absent: a required argument is then "required", while an optional one such as
// max_entries falls back to its default. A value of another type is named as such and is not
// converted, so 4.0 and "4" are both refused as integers.
TEST(Dispatcher, AnArgumentThatIsMissingNullOrOfAnotherTypeIsNamedAsSuch) {
  TempWorkspace ws;
  // Six files give the entry counts at the end of the test something to cut: 4 with the cap and 6
  // without it.
  for (const char* name : {"a", "b", "c", "d", "e", "f"}) ws.write_file(name, "");
  struct Row {
    const char* tool;
    const char* args;
    const char* error;  // "" when the call runs
  };
  // Arguments are read in a fixed order and the first fault ends the call, so
  // {"path":1,"start_line":"2"} complains only about path.
  const std::vector<Row> rows = {
      {"read_file_excerpt", "{}", "path is required"},
      {"read_file_excerpt", R"({"path":null})", "path is required"},
      {"read_file_excerpt", R"({"path":42})", "path must be a string"},
      {"list_file_symbols", R"({"path":42})", "path must be a string"},
      {"write_file", R"({"path":"a","content":7})", "content must be a string"},
      {"search_in_files", R"({"query":"x","case_sensitive":"yes"})",
       "case_sensitive must be a boolean"},
      {"get_file_tree", R"({"max_entries":4.0})", "max_entries must be a non-negative integer"},
      {"get_file_tree", R"({"max_entries":"4"})", "max_entries must be a non-negative integer"},
      {"get_file_tree", R"({"max_entries":-1})", "max_entries must be a non-negative integer"},
      {"get_file_tree", R"({"max_entries":null})", ""},
      {"get_file_tree", "[4]", ""},  // not an object: every argument absent
      {"start_task", R"({"instruction":7})", "instruction must be a string"},
      {"start_task", R"({"instruction":null})", "instruction is required"},
      {"write_task_checkpoint", R"({"files_changed":"a.rs"})",
       "files_changed must be an array of strings"},
      {"git_commit", R"({"message":5})", "message must be a string"},
      // The first fault in the order the tool reads its arguments.
      {"read_file_excerpt", R"({"path":1,"start_line":"2"})", "path must be a string"},
      {"read_file_excerpt", R"({"path":"a","start_line":"2"})",
       "start_line must be a non-negative integer"},
  };
  for (const Row& row : rows) {
    const auto result = call_tool(tool_context(ws.root()), row.tool, row.args);
    EXPECT_EQ(error_of(result), row.error) << row.tool << " " << row.args;
  }
  // The refused start_task and write_task_checkpoint calls must stop before they touch the
  // journal.
  EXPECT_FALSE(ws.exists(".ostrel/task_journal.json"));
  auto entries = [&](const char* args) {
    // Both the result and its data are dereferenced unchecked, so this helper is only for
    // arguments with which the call succeeds.
    return call_tool(tool_context(ws.root()), "get_file_tree", args)->data->at("entries").size();
  };
  EXPECT_EQ(entries(R"({"max_entries":4})"), 4u);
  // All six files are listed, so null means the default limit and not a limit of zero.
  EXPECT_EQ(entries(R"({"max_entries":null})"), 6u);
}

}  // namespace
}  // namespace vy
