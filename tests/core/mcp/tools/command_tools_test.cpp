/*
 * Follows run_tests and check_syntax from their JSON arguments to the command that is run and back
 * to a ToolResult. The first tests put a RecordingRunner into the context, so no process starts
 * and the exact command can be compared. The later ones leave the runner alone and let calls reach
 * a stub cargo or a fake Docker. Calls go through the dispatcher, so the registry and the guard
 * have their say before the handler.
 */
#include "core/mcp/tools/command_tools.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/execution/fake_docker.h"
#include "core/i18n/translator.h"
#include "stub_programs.h"
#include "support/temp_workspace.h"
#include "tool_calls.h"

namespace vy {
namespace {

using namespace std::chrono_literals;
using namespace vy::test;

// Records what the handler asks to run and answers with a fixed output.
struct RecordingRunner {
  // Keeping each run, not just the latest, lets a test tell one run from several and from none.
  std::vector<ToolCommandRun> runs;

  // The returned function holds a pointer to this object, so the recorder must stay in place and
  // outlive the calls made through the context.
  ToolCommandRunner runner() {
    return [this](const ToolCommandRun& run, std::stop_token) -> Result<ToolCommandOutput> {
      runs.push_back(run);
      return ToolCommandOutput{"out\n", "err\n", false};
    };
  }
};

// A missing or null argument takes its default, and null in place of the whole object counts as no
// arguments. The default program is cargo for both tools, but the default arguments follow the
// tool, so {"program":"ruff"} given to check_syntax becomes "ruff check". An empty cwd_rel is
// handed on as an empty string and is not turned into an absent one.
TEST(CommandTools, ArgumentsAndDefaults) {
  struct Row {
    const char* tool;
    const char* args;
    ToolCommand command;
  };
  const std::vector<Row> rows = {
      {"run_tests", "{}", {"cargo", {"test"}, std::nullopt}},
      {"check_syntax", "{}", {"cargo", {"check"}, std::nullopt}},
      {"run_tests", "null", {"cargo", {"test"}, std::nullopt}},
      {"check_syntax", R"({"program":"cargo"})", {"cargo", {"check"}, std::nullopt}},
      {"check_syntax", R"({"program":"ruff"})", {"ruff", {"check"}, std::nullopt}},
      // The default arguments do not depend on the program; an empty array stays empty.
      {"run_tests", R"({"program":"pytest"})", {"pytest", {"test"}, std::nullopt}},
      {"run_tests", R"({"program":"pytest","args":[]})", {"pytest", {}, std::nullopt}},
      {"run_tests", R"({"program":null,"args":null})", {"cargo", {"test"}, std::nullopt}},
      // As written: the guard trims for its checks only.
      {"run_tests", R"({"program":" cargo ","args":[" x "]})", {" cargo ", {" x "}, std::nullopt}},
      {"run_tests", R"({"cwd_rel":"crates/core"})", {"cargo", {"test"}, "crates/core"}},
      {"run_tests", R"({"cwd_rel":""})", {"cargo", {"test"}, ""}},
      {"run_tests", R"({"cwd_rel":null})", {"cargo", {"test"}, std::nullopt}},
  };
  TempWorkspace ws;
  for (const Row& row : rows) {
    // A new recorder for each row makes the later check for exactly one run count this row alone.
    RecordingRunner recording;
    ToolContext context = tool_context(ws.root(), "ru-RU");
    context.command_runner = recording.runner();
    context.command_time_limit = 1234ms;
    const auto result = call_tool(context, row.tool, row.args);
    ASSERT_TRUE(result) << row.args << ": " << error_of(result);
    // The runner reported failure, yet the call itself succeeds: a failing program is a result
    // with success false that carries both streams. The name is that of the tool called.
    EXPECT_EQ(*result, (ToolResult{row.tool, false, "out\n", "err\n", std::nullopt})) << row.args;
    ASSERT_EQ(recording.runs.size(), 1u) << row.args;
    EXPECT_EQ(recording.runs[0].command, row.command) << row.tool << " " << row.args;
    EXPECT_EQ(recording.runs[0].workspace_root, ws.root());
    EXPECT_EQ(recording.runs[0].locale, "ru-RU");
    EXPECT_EQ(recording.runs[0].time_limit, 1234ms);
  }
}

// One wrong element refuses the whole array, and a string such as "test --lib" is not split into
// arguments. The guard passes over values of these types, so it is the handler that has to refuse
// them.
TEST(CommandTools, ArgumentsOfAnotherTypeAreRefusedBeforeAnyRun) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {R"({"args":["test",5,"--lib"]})", "args must be an array of strings"},
      {R"({"args":"test --lib"})", "args must be an array of strings"},
      {R"({"program":5})", "program must be a string"},
      {R"({"cwd_rel":3})", "cwd_rel must be a string"},
  };
  TempWorkspace ws;
  for (const auto& [args, error] : rows) {
    RecordingRunner recording;
    ToolContext context = tool_context(ws.root());
    context.command_runner = recording.runner();
    EXPECT_EQ(error_of(call_tool(context, "run_tests", args)), error) << args;
    EXPECT_TRUE(recording.runs.empty()) << args;
  }
}

TEST(CommandTools, GatedOutOfTheAssistantsRegistry) {
  TempWorkspace ws;
  RecordingRunner recording;
  // This registry offers neither command tool, so the dispatcher answers as it would for a name
  // that does not exist.
  ToolContext context = tool_context(ws.root(), "en", registry_for({false, true, false}));
  context.command_runner = recording.runner();
  for (const char* tool : {"run_tests", "check_syntax"}) {
    EXPECT_EQ(error_of(call_tool(context, tool, "{}")),
              translate("en", "mcp-unknown-tool", {{"tool", tool}}));
  }
  // With the gate open, the guard still runs first.
  context.registry = registry_for();
  // It is enough here that the guard refuses the call; its exact wording is tested with the guard.
  EXPECT_NE(error_of(call_tool(context, "run_tests", R"({"program":"sh"})")), "");
  // Covers both the gated calls and the guarded one, since they share this recorder.
  EXPECT_TRUE(recording.runs.empty());
}

// The stub prints its command line and working folder, which shows what the child really received.
// The extra first line in stderr marks a run made without Docker.
TEST(CommandTools, RealChildrenThroughTheDispatcher) {
  TempWorkspace ws;
  ws.mkdir("crates/core");
  StubPrograms stubs({"cargo"});
  const ToolContext context = tool_context(ws.root());

  const auto tests = call_tool(context, "run_tests", "{}");
  ASSERT_TRUE(tests) << error_of(tests);
  EXPECT_EQ(*tests, (ToolResult{"run_tests", true, "cargo test\ncwd: " + ws.root().string() + "\n",
                                kNoDockerLine + "err\n", std::nullopt}));

  // The name called, whatever ran.
  const auto check = call_tool(context, "check_syntax",
                               R"({"args":["test","a b","-q"],"cwd_rel":"crates/x/../core"})");
  ASSERT_TRUE(check) << error_of(check);
  EXPECT_EQ(check->name, "check_syntax");
  // The folder crates/x was never created, yet "crates/x/../core" works, so the ".." is resolved
  // on the text of the path before the folder is looked for.
  EXPECT_EQ(check->stdout, "cargo test a b -q\ncwd: " + ws.root().string() + "/crates/core\n");

  // Exit status 101 gives a result with success false, not an error. The variable stays set, but
  // the calls further down fail before the stub could start.
  stubs.env().set("VY_STUB_EXIT", "101");
  const auto failed = call_tool(context, "run_tests", "{}");
  ASSERT_TRUE(failed) << error_of(failed);
  EXPECT_FALSE(failed->success);
  EXPECT_EQ(failed->stderr, kNoDockerLine + "err\n");

  // The link's own name lies inside the root while its target does not, so a check on the text of
  // the path would let it through. Links have to be followed, also when one is only part of the
  // path, as in "etc_link/ssl".
  std::filesystem::create_directory_symlink("/etc", ws.path("etc_link"));
  for (const char* cwd : {"../other", "/tmp", "etc_link", "etc_link/ssl"}) {
    const std::string args = std::string(R"({"cwd_rel":")") + cwd + "\"}";
    for (const char* locale : {"en", "ru-RU"}) {
      EXPECT_EQ(error_of(call_tool(tool_context(ws.root(), locale), "run_tests", args)),
                translate(locale, "execution-cwd-outside-root", {{"cwd", cwd}}));
    }
  }
  // The guard trims the program; the run takes it as written, and no such program exists.
  EXPECT_EQ(error_of(call_tool(context, "run_tests", R"({"program":" cargo "})")),
            "No such file or directory");
}

TEST(CommandTools, ARunPastTheTimeLimit) {
  TempWorkspace ws;
  StubPrograms stubs({"cargo"});
  // The stub still prints its usual lines before it hangs, so the test can see that they survive
  // the time limit.
  stubs.env().set("VY_STUB_HANG", "1");
  ToolContext context = tool_context(ws.root(), "ru-RU");
  context.command_time_limit = 1000ms;
  const auto result = call_tool(context, "check_syntax", "{}");
  ASSERT_TRUE(result) << error_of(result);
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->stdout, "cargo check\ncwd: " + ws.root().string() + "\n");
  // The order matters: first the line about Docker, then the program's own text, then the notice
  // in the locale of the call.
  EXPECT_EQ(result->stderr, kNoDockerLine + "err\n" +
                                translate("ru-RU", "execution-timeout", {{"seconds", "1"}}) + "\n");
}

}  // namespace
}  // namespace vy

namespace vy {
namespace {

using namespace std::chrono_literals;

// With an engine that answers and the image present, the tools run in the sandbox; a run past its
// limit removes its container.
TEST(CommandTools, SandboxedWhenDockerAnswers) {
  test::TempWorkspace ws;
  test::FakeDocker docker(/*engine_up=*/true, "rust:1.78-slim");
  ToolContext context = tool_context(ws.root());
  const auto tests = call_tool(context, "run_tests", "{}");
  ASSERT_TRUE(tests) << error_of(tests);
  // The empty stderr matters as much as the output: the line that marks a run without Docker is
  // absent.
  EXPECT_EQ(*tests, (ToolResult{"run_tests", true, "container ran\n", "", std::nullopt}));
  const auto runs = docker.calls_of("run");
  ASSERT_EQ(runs.size(), 1U);
  // The two iterators below step back from the end, which needs at least two elements.
  ASSERT_GE(runs[0].size(), 2U);
  // The tool's command comes last on the docker command line. The options before it are not
  // compared, so they can change without breaking this test.
  EXPECT_EQ((std::vector<std::string>(runs[0].end() - 2, runs[0].end())),
            (std::vector<std::string>{"cargo", "test"}));
  EXPECT_TRUE(docker.calls_of("rm").empty());

  // This second fake makes the container sleep, so the run outlasts the limit set below.
  test::FakeDocker sleeping(/*engine_up=*/true, "rust:1.78-slim", "sleep");
  context.command_time_limit = 1000ms;
  const auto late = call_tool(context, "check_syntax", "{}");
  ASSERT_TRUE(late) << error_of(late);
  EXPECT_FALSE(late->success);
  // Stopping the docker client does not by itself stop the container, so a late run needs a
  // separate removal. It takes -f because docker refuses to remove a running container without it.
  ASSERT_EQ(sleeping.calls_of("rm").size(), 1U);
  EXPECT_EQ(sleeping.calls_of("rm")[0][1], "-f");
}

}  // namespace
}  // namespace vy
