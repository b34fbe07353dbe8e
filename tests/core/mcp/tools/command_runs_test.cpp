/*
 * Starts real shell children through run_local_tool_command and checks what comes back: captured
 * text, limits, cancellation, working folder and environment. sh_run builds a run with ordinary
 * settings, and each test changes the one field it is about. A program that fails or exceeds its
 * time still gives an output with success false, whereas cancellation, a bad folder or a program
 * that cannot be found gives an error. The choice between python and python3 is tested on its own
 * against a private PATH.
 */
#include "core/mcp/tools/command_runs.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/i18n/translator.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using namespace std::chrono_literals;
using vy::test::ScopedEnv;
using vy::test::TempWorkspace;

// The script is a single argument after -c, so the shell does all the quoting. With no cwd_rel the
// child runs in the workspace root.
ToolCommandRun sh_run(const TempWorkspace& ws, std::string script) {
  ToolCommandRun run;
  run.workspace_root = ws.root();
  run.locale = "en";
  run.command = {"sh", {"-c", std::move(script)}, std::nullopt};
  return run;
}

// Line ends are normalized: "a\r\nb" comes back as "a\nb\n", with the carriage return dropped and
// the final newline added. Exit status 1 is an output with success false, not an error.
TEST(ToolCommandRuns, CaptureOfBothStreams) {
  struct Row {
    const char* script;
    const char* out;
    const char* err;
    bool success;
  };
  const std::vector<Row> rows = {
      {"true", "", "", true},
      {"printf 'a\\r\\nb'; printf 'e\\n' >&2; exit 1", "a\nb\n", "e\n", false},
      // Bytes that are not UTF-8 become U+FFFD and the capture goes on after them.
      {"printf 'ok\\n\\377bad\\nafter\\n'; printf '\\376\\n' >&2",
       "ok\n\xEF\xBF\xBD"
       "bad\nafter\n",
       "\xEF\xBF\xBD\n", true},
      {"printf '%s|\\n' 'a b' '\"q\"' '-x' '$HOME'", "a b|\n\"q\"|\n-x|\n$HOME|\n", "", true},
  };
  TempWorkspace ws;
  for (const Row& row : rows) {
    const auto output = run_local_tool_command(sh_run(ws, row.script), {});
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a good result.
    ASSERT_TRUE(output) << row.script << ": " << output.error().message();
    EXPECT_EQ(output->stdout_text, row.out) << row.script;
    EXPECT_EQ(output->stderr_text, row.err) << row.script;
    EXPECT_EQ(output->success, row.success) << row.script;
  }
}

TEST(ToolCommandRuns, EachStreamKeepsItsNewestCharacters) {
  TempWorkspace ws;
  auto run = sh_run(ws, "printf '0123456789\\nabcdef\\n'; printf 'xy\\n' >&2");
  // The script writes 18 characters to stdout, 11 in the first line and 7 in the second. The last
  // 9 are "9\n" plus "abcdef\n". The 3 characters on stderr count against a cap of their own.
  run.output_cap = 9;
  const auto small = run_local_tool_command(run, {});
  ASSERT_TRUE(small);
  EXPECT_EQ(small->stdout_text, "9\nabcdef\n");  // the cut falls inside a line
  EXPECT_EQ(small->stderr_text, "xy\n");

  // This uses the default cap. Of 200,005 characters the last 120,000 remain: 119,995 times x, a
  // newline and "end\n". The amount is also more than a Linux pipe holds by default, so the child
  // can finish only if its output is read while it runs.
  const auto large = run_local_tool_command(
      sh_run(ws, "head -c 200000 /dev/zero | tr '\\0' x; echo; echo end"), {});
  ASSERT_TRUE(large);
  EXPECT_EQ(large->stdout_text.size(), 120'000u);
  EXPECT_TRUE(large->stdout_text.ends_with("xxx\nend\n"));
}

TEST(ToolCommandRuns, TimeLimitStopsTheProgramInTheLocalesLanguage) {
  TempWorkspace ws;
  for (const char* locale : {"en", "ru-RU"}) {
    // exec makes sleep take over the shell's process, so the pid printed by $$ is the one that has
    // to be stopped.
    auto run = sh_run(ws, "echo $$; echo started >&2; exec sleep 30");
    run.locale = locale;
    run.time_limit = 1000ms;
    const auto output = run_local_tool_command(run, {});
    ASSERT_TRUE(output);
    EXPECT_FALSE(output->success);
    // Text written before the limit is kept, and the notice follows it as a line of its own in
    // stderr.
    EXPECT_EQ(output->stderr_text,
              "started\n" + translate(locale, "execution-timeout", {{"seconds", "1"}}) + "\n");
    const pid_t pid = std::stoi(output->stdout_text);
    // Signal 0 sends nothing and only asks whether the process exists. A zombie still exists, so
    // ESRCH shows that the child was waited for as well as killed.
    EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped
    EXPECT_EQ(errno, ESRCH);
  }
}

TEST(ToolCommandRuns, AnAbandonedRunKillsItsProgram) {
  TempWorkspace ws;
  std::stop_source stop;
  // The thread uses stop by reference. It is declared after stop and therefore joined before stop
  // is destroyed.
  std::jthread canceller([&stop] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  const auto output = run_local_tool_command(sh_run(ws, "exec sleep 30"), stop.get_token());
  // Unlike a run past its time limit, a cancelled run gives no output at all, only an error.
  ASSERT_FALSE(output);
  EXPECT_EQ(output.error().message(), "command cancelled");
}

// Containment is judged on the resolved path: "a/../b" ends at "/b" inside the root, while
// "a/../../b" climbs one level above it. Backslashes separate segments too. A folder that lies
// inside but does not exist gets past this check and fails with the system's own message.
TEST(ToolCommandRuns, WorkingFoldersStayInsideTheRoot) {
  TempWorkspace ws;
  ws.mkdir("a");
  ws.mkdir("b");
  struct Row {
    std::optional<std::string> cwd_rel;
    std::string folder;  // below the root; "!" for a folder outside it, "?" for none there
  };
  const std::vector<Row> rows = {
      {std::nullopt, ""}, {"", ""},       {".", ""},      {"a/../b", "/b"},
      {"a\\..\\b", "/b"}, {"./a/", "/a"}, {"..", "!"},    {"../x", "!"},
      {"a/../../b", "!"}, {"/tmp", "!"},  {"C:\\x", "!"}, {"missing", "?"},
  };
  for (const Row& row : rows) {
    auto run = sh_run(ws, "pwd");
    run.command.cwd_rel = row.cwd_rel;
    const auto output = run_local_tool_command(run, {});
    const std::string label = row.cwd_rel.value_or("(none)");
    if (row.folder == "!") {
      ASSERT_FALSE(output) << label;
      // The rows marked "!" all set cwd_rel, so it can be dereferenced here. The message quotes
      // the folder as it was given.
      EXPECT_EQ(output.error().message(),
                translate("en", "execution-cwd-outside-root", {{"cwd", *row.cwd_rel}}));
    } else if (row.folder == "?") {
      ASSERT_FALSE(output) << label;
      EXPECT_EQ(output.error().message(), "No such file or directory");
    } else {
      ASSERT_TRUE(output) << label << ": " << output.error().message();
      EXPECT_EQ(output->stdout_text, ws.root().string() + row.folder + "\n") << label;
    }
  }
  auto russian = sh_run(ws, "pwd");
  russian.locale = "ru";
  russian.command.cwd_rel = "../x";
  // Spelled out instead of going through translate, so the Russian text itself is checked.
  EXPECT_EQ(run_local_tool_command(russian, {}).error().message(),
            "Рабочая директория находится вне корня воркспейса: ../x");
}

// A root that does not exist reports the system error, while one that exists but is a file has a
// message of its own.
TEST(ToolCommandRuns, RootAndProgramErrors) {
  TempWorkspace ws;
  auto missing_root = sh_run(ws, "true");
  missing_root.workspace_root = ws.path("gone");
  EXPECT_TRUE(run_local_tool_command(missing_root, {})
                  .error()
                  .message()
                  .starts_with("No such file or directory"));

  auto file_root = sh_run(ws, "true");
  file_root.workspace_root = ws.write_file("file", "");
  EXPECT_EQ(run_local_tool_command(file_root, {}).error().message(),
            translate("en", "execution-invalid-root", {{"path", ws.path("file").string()}}));

  auto no_program = sh_run(ws, "true");
  // The name is looked up with its spaces, so " sh " does not find sh.
  no_program.command.program = " sh ";
  EXPECT_EQ(run_local_tool_command(no_program, {}).error().message(), "No such file or directory");
}

TEST(ToolCommandRuns, ProviderKeysNeverReachTheProgram) {
  TempWorkspace ws;
  ScopedEnv env;
  env.set("DEEPSEEK_API_KEY", "sk-deepseek").set("OLLAMA_API_KEY", "sk-ollama").set("VY_KEPT", "1");
  // ${NAME-unset} prints "unset" only for a variable that does not exist. An empty one would print
  // nothing, so the keys must be removed and not just blanked. VY_KEPT shows that other variables
  // still get through.
  const auto output = run_local_tool_command(
      sh_run(ws, "echo ${DEEPSEEK_API_KEY-unset} ${OLLAMA_API_KEY-unset} ${VY_KEPT-unset}"), {});
  ASSERT_TRUE(output);
  EXPECT_EQ(output->stdout_text, "unset unset 1\n");
}

TEST(ToolCommandRuns, PythonIsPython3WhereOnlyThatIsInstalled) {
  TempWorkspace bin;
  auto executable = [&](const char* name) {
    ::chmod(bin.write_file(name, "#!/bin/sh\n").c_str(), 0755);
  };
  ScopedEnv env;
  // PATH holds only the temporary folder, so a Python installed on the machine cannot change the
  // answers.
  env.set("PATH", bin.root().string());
  EXPECT_EQ(program_for_this_system("python"), "python");  // neither: the OS error names python
  executable("python3");
  EXPECT_EQ(program_for_this_system("python"), "python3");
  EXPECT_EQ(program_for_this_system("python3"), "python3");
  EXPECT_EQ(program_for_this_system("cargo"), "cargo");
  // Files are only ever added to the folder, so the case with both names has to come last. There
  // python wins over python3.
  executable("python");
  EXPECT_EQ(program_for_this_system("python"), "python");
}

}  // namespace
}  // namespace vy
