// Diagnostics runs with real cargo on small crates without dependencies (and a scripted cargo
// where the run's timing matters).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "app/state/diagnostics_ops.h"
#include "app/state/execution_texts.h"
#include "app/state/recording_launcher.h"
#include "app/state/terminal/terminal_test_support.h"
#include "app/state/terminal_ops.h"
#include "app/state/workspace_ops.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy::app {
namespace {

using testing::active_tab;
using testing::StateFixture;
using testing::status_of;

// Runs workspace diagnostics from start to end and checks the three places where the outcome
// lands: the problem list with its summary, the status line, and the terminal tab that shows the
// command. Most tests open a small crate through a shared fixture, write its sources, start the
// run and wait for its end before reading the state. Where output, exit code or timing must be
// exact, a scripted cargo is put first on PATH, which has to happen before the start. The last
// tests need no cargo at all and cover refusals, clearing and the summary wording.
constexpr std::string_view kManifest =
    "[package]\nname = \"diagcrate\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n"
    "[dependencies]\n";

// Opens a workspace that holds only the manifest. Each test that runs the real cargo to a result
// adds its sources before starting, since cargo needs at least one target.
struct CrateFixture : StateFixture {
  CrateFixture() {
    // Keeps cargo off the network. The manifest has no dependencies, so nothing has to be fetched.
    offline.set("CARGO_NET_OFFLINE", "true");
    ws.write_file("Cargo.toml", kManifest);
    testing::open_workspace_root(*state, ws.root());
  }
  // Blocks until the run is over and returns false if that wait fails, so callers assert on it
  // before they read results. The text is the English running status; a test in another locale has
  // to wait with its own text.
  bool run_diagnostics() {
    start_workspace_diagnostics(state);
    return testing::wait_run_end(*state, "Running workspace diagnostics");
  }
  test::ScopedEnv offline;
  test::TempWorkspace ws{"vy-diag-crate"};
};

// A marker put in the list before a run. Its file is in none of the crates, so finding it
// afterwards shows that the list was kept, and missing it shows that the list was replaced.
Problem lsp_problem() {
  return Problem{"src/other.rs", "lsp:rust", "from the server", {}, 0, 0, ProblemSeverity::Error};
}

TEST(DiagnosticsRun, OneErrorAndTwoWarningsInTwoFiles) {
  CrateFixture f;
  f.ws.write_file("src/main.rs",
                  "use std::fmt;\nmod util;\n\nfn main() {\n    let x: i32 = \"text\";\n"
                  "    util::helper();\n}\n");
  f.ws.write_file("src/util.rs", "use std::io;\n\npub fn helper() {}\n");
  f.state->problems.write()->problems.push_back(lsp_problem());

  start_workspace_diagnostics(f.state);
  {
    // The inner braces end this read handle before the wait below, during which the run has to
    // write the same field.
    auto problems = f.state->problems.read();
    EXPECT_TRUE(problems->diagnostics_running);
    EXPECT_TRUE(problems->show_problems);
    EXPECT_EQ(problems->summary, "Collecting diagnostics...");
    EXPECT_EQ(problems->problems.size(), 1U) << "the earlier list stays while collecting";
  }
  EXPECT_EQ(status_of(*f.state), "Running workspace diagnostics");
  const TerminalTab started = active_tab(*f.state);
  // The title is the command cut after 29 characters plus three dots, 32 in all; last_command
  // keeps the full text.
  EXPECT_EQ(started.title, "cargo check --message-format=...");
  EXPECT_EQ(started.last_command, "cargo check --message-format=json --all-targets");
  EXPECT_EQ(started.run_label, "Diagnostics");
  EXPECT_FALSE(started.run_cwd);
  EXPECT_EQ(started.lines[0].text,
            f.ws.root().string() + "$ cargo check --message-format=json --all-targets");
  ASSERT_TRUE(testing::wait_run_end(*f.state, "Running workspace diagnostics"));

  auto problems = f.state->problems.read();
  EXPECT_EQ(problems->summary, "3 problems across 2 files");
  EXPECT_EQ(status_of(*f.state), "3 problems across 2 files");
  EXPECT_FALSE(problems->diagnostics_running);
  // With --all-targets cargo also checks the test build of the same sources and may report a
  // finding twice, yet each must be listed once. The entries are expected in order of file, then
  // line, whatever their severity.
  ASSERT_EQ(problems->problems.size(), 3U) << "the language server's problem is gone too";
  EXPECT_EQ(problems->problems[0].file_path, "src/main.rs");
  EXPECT_EQ(problems->problems[0].line, 0U);
  EXPECT_EQ(problems->problems[0].severity, ProblemSeverity::Warning);
  EXPECT_EQ(problems->problems[1].file_path, "src/main.rs");
  EXPECT_EQ(problems->problems[1].line, 4U);
  EXPECT_EQ(problems->problems[1].severity, ProblemSeverity::Error);
  EXPECT_EQ(problems->problems[1].code, "E0308");
  EXPECT_TRUE(problems->problems[1].message.starts_with("error[E0308]: mismatched types"));
  EXPECT_EQ(problems->problems[2].file_path, "src/util.rs");
  EXPECT_EQ(problems->problems[2].source, "cargo-check");
  EXPECT_EQ(problems->files_with_problems, (std::set<std::string>{"src/main.rs", "src/util.rs"}));
  EXPECT_EQ(active_tab(*f.state).last_success, false) << "cargo exits non-zero on errors";
}

TEST(DiagnosticsRun, CleanCrate) {
  CrateFixture f;
  f.ws.write_file("src/main.rs", "fn main() {\n    println!(\"ok\");\n}\n");
  // A run that succeeds without findings must still replace the list, so this marker has to be
  // gone at the end.
  f.state->problems.write()->problems.push_back(lsp_problem());
  ASSERT_TRUE(f.run_diagnostics());
  auto problems = f.state->problems.read();
  EXPECT_TRUE(problems->problems.empty());
  EXPECT_TRUE(problems->files_with_problems.empty());
  EXPECT_EQ(problems->summary, "No problems found");
  EXPECT_EQ(status_of(*f.state), "No problems found");
  const TerminalTab tab = active_tab(*f.state);
  EXPECT_EQ(tab.last_success, true);
  bool json_line_shown = false;
  for (const TerminalLine& line : tab.lines) {
    // Once one line has matched, the flag stays true for the remaining lines.
    json_line_shown |= line.text.starts_with("{\"reason\":");
  }
  EXPECT_TRUE(json_line_shown) << "cargo's JSON lines reach the tab as printed";
}

TEST(DiagnosticsRun, CargoOffPath) {
  CrateFixture f;
  test::ScopedEnv env;
  // The workspace folder becomes the whole search path, and it holds no executables.
  env.set("PATH", f.ws.root().string());  // neither cargo nor docker
  f.state->problems.write()->problems.push_back(lsp_problem());
  // A command that cannot be started still counts as a run that ended, so the wait succeeds and
  // the failure shows in the texts.
  ASSERT_TRUE(f.run_diagnostics());
  auto problems = f.state->problems.read();
  EXPECT_EQ(problems->summary, "Diagnostics failed: No such file or directory");
  EXPECT_EQ(status_of(*f.state), "Diagnostics failed: No such file or directory");
  EXPECT_EQ(problems->problems, std::vector<Problem>{lsp_problem()}) << "the earlier list stays";
  EXPECT_FALSE(problems->diagnostics_running);
  const TerminalTab tab = active_tab(*f.state);
  // The two lines are the prompt with the command and the error itself.
  ASSERT_EQ(tab.lines.size(), 2U) << "nothing ran, so no output and no Docker warning";
  EXPECT_EQ(tab.lines[1], (TerminalLine{"No such file or directory", 1}));
  EXPECT_EQ(tab.last_success, false);
}

TEST(DiagnosticsRun, ARunEndingAfterAnotherOpenWritesNoProblems) {
  CrateFixture f;
  test::TempWorkspace signal;
  test::ScopedEnv env;
  const char* path = std::getenv("PATH");
  env.set("PATH", std::string(VY_SOURCE_DIR) + "/tests/app/state/terminal/fake_cargo:" + path);
  // The path handed to the scripted cargo does not exist yet. It is created below only after the
  // other open has begun, which fixes the order of events the test is about.
  env.set("FAKE_CARGO_GO", signal.path("go").string());
  start_workspace_diagnostics(f.state);
  const TerminalTab tab = active_tab(*f.state);
  start_open_workspace(f.state, f.ws.root() / "other");
  // A marker: if the late run wrote its own status, this text would be lost.
  set_status(*f.state, "opening");
  signal.write_file("go", "");
  // Waits on the tab's own flag, because the status line is expected to stay at "opening" and so
  // cannot announce the end.
  ASSERT_TRUE(testing::wait_for([&] { return !active_tab(*f.state).running; }));
  // The flag may drop before the job has finished its work. Joining makes sure that a wrong late
  // write would already be visible to the checks below.
  testing::job_of(*f.state, tab.id).join();
  {
    auto problems = f.state->problems.read();
    EXPECT_TRUE(problems->problems.empty());
    EXPECT_EQ(problems->summary, "No diagnostics collected");
  }
  EXPECT_EQ(status_of(*f.state), "opening");
  EXPECT_EQ(active_tab(*f.state).last_success, false) << "the tab's own run still ends";

  // The same scripted cargo without the interruption fills the list.
  start_open_workspace(f.state, f.ws.root());
  // The go file from the first run is still there, so this run needs no new signal.
  start_workspace_diagnostics(f.state);
  ASSERT_TRUE(testing::wait_run_end(*f.state, "Running workspace diagnostics"));
  EXPECT_EQ(f.state->problems.read()->summary, "1 problems across 1 files");
}

// A cargo of our own first on PATH: a shell script with the body given.
struct ScriptedCargo {
  // The script needs its execute bit to be found as a command. The old PATH stays behind the new
  // folder, so the body can still use tools such as cat and sleep.
  explicit ScriptedCargo(const std::string& body) {
    const auto script = folder.write_file("cargo", "#!/bin/sh\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
    env.set("PATH", folder.root().string() + ":" + std::getenv("PATH"));
  }
  test::TempWorkspace folder{"vy-fake-cargo"};
  test::ScopedEnv env;
};

// Builds one line of cargo's JSON output by plain joining, without escaping, so text and file must
// not contain double quotes or backslashes. The line is one-based as cargo prints it: 3000 here is
// listed as 2999.
std::string compiler_message(const std::string& file, int line, const std::string& text) {
  return R"({"reason":"compiler-message","message":{"message":")" + text +
         R"(","code":null,"level":"warning","rendered":"warning: )" + text +
         R"(","spans":[{"file_name":")" + file + R"(","line_start":)" + std::to_string(line) +
         R"(,"column_start":9,"is_primary":true}]}})";
}

// Runs that end in a failure without a problem say so, with the cause, in the summary and the
// status line, and leave the list as it was; a run that prints problems gives their count.
TEST(DiagnosticsRun, AFailedRunSaysWhyAndKeepsTheList) {
  struct Row {
    const char* name;
    std::string cargo;
    std::chrono::milliseconds time_limit;
    const char* english;
    const char* russian;
    // True when the marker problem must survive the run; false when the run's own findings replace
    // it.
    bool keeps_list;
  };
  // The first and last rows both exit with 101. What separates them is the printed message: with
  // one the summary is a count, without one it is the failure and its cause. In the timeout row,
  // exec replaces the shell with sleep, so the process being timed is the sleep itself and no
  // child is left behind.
  const Row rows[] = {
      {"exits non-zero with no message",
       "echo 'error: failed to get `serde` as a dependency of package `diagcrate`' >&2; exit 101",
       kDefaultCommandTimeout, "Diagnostics failed: exit code 101",
       "Диагностика завершилась с ошибкой: код выхода 101", true},
      {"crashes", "kill -SEGV $$", kDefaultCommandTimeout,
       "Diagnostics failed: killed by signal 11",
       "Диагностика завершилась с ошибкой: завершён сигналом 11", true},
      {"times out with no message", "exec sleep 30", std::chrono::seconds(1),
       "Diagnostics failed: Command timed out after 1s",
       "Диагностика завершилась с ошибкой: Команда превысила таймаут 1с", true},
      {"prints errors",
       "echo '" + compiler_message("src/main.rs", 2, "unused variable") + "'; exit 101",
       kDefaultCommandTimeout, "1 problems across 1 files", "1 проблем в 1 файлах", false},
  };
  for (const Row& row : rows) {
    // Each row runs once per language with a fresh fixture, eight runs in all. The locale is set
    // before the start, since the running status is already expected in that language.
    for (const bool russian : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (russian ? " (ru)" : " (en)"));
      CrateFixture f;
      ScriptedCargo cargo(row.cargo);
      f.state->provider_settings.write()->locale = russian ? "ru-RU" : "en";
      f.state->problems.write()->problems.push_back(lsp_problem());
      start_workspace_diagnostics(f.state, row.time_limit);
      // The wait has to be given the running text in the locale of this run.
      ASSERT_TRUE(testing::wait_run_end(
          *f.state, russian ? "Запуск диагностики workspace" : "Running workspace diagnostics"));
      auto problems = f.state->problems.read();
      EXPECT_EQ(problems->summary, russian ? row.russian : row.english);
      EXPECT_EQ(status_of(*f.state), russian ? row.russian : row.english);
      EXPECT_FALSE(problems->diagnostics_running);
      if (row.keeps_list) {
        EXPECT_EQ(problems->problems, std::vector<Problem>{lsp_problem()});
      } else {
        ASSERT_EQ(problems->problems.size(), 1U);
        EXPECT_EQ(problems->problems[0].file_path, "src/main.rs");
      }
      // Holds for the last row too: listing its problem does not turn exit code 101 into a
      // success.
      EXPECT_EQ(active_tab(*f.state).last_success, false);
    }
  }
}

// 3,000 problems, each printed twice (6,000 messages, far more than the output a run keeps): the
// list holds all 3,000, the last one too.
TEST(DiagnosticsRun, EveryProblemPastTheOutputCapIsListed) {
  CrateFixture f;
  // The text goes into each JSON line twice, as message and as rendered, so 6,000 lines come to
  // more than 16.8 million bytes.
  const std::string padding(1400, 'p');  // cargo's rendered messages are long
  {
    // The enclosing braces close the stream, so the file is complete before the script reads it.
    std::ofstream out(f.ws.path("messages.jsonl"));
    // The second round repeats the whole sequence, so the two copies of a problem are 3,000
    // messages apart. Comparing only neighbouring messages would not find them.
    for (int round = 0; round < 2; ++round) {
      for (int i = 1; i <= 3000; ++i)
        out << compiler_message("src/main.rs", i,
                                "unused variable: `v" + std::to_string(i) + "` " + padding)
            << "\n";
    }
  }
  ScriptedCargo cargo("cat '" + f.ws.path("messages.jsonl").string() + "'; exit 0");
  ASSERT_TRUE(f.run_diagnostics());
  auto problems = f.state->problems.read();
  EXPECT_EQ(problems->summary, "3000 problems across 1 files");
  ASSERT_EQ(problems->problems.size(), 3000U);
  EXPECT_EQ(problems->problems.front().line, 0U);
  EXPECT_EQ(problems->problems.back().line, 2999U);
  EXPECT_TRUE(problems->problems.back().message.starts_with("warning: unused variable: `v3000`"));
}

TEST(DiagnosticsRun, RefusalsAndBootstrapFailure) {
  StateFixture f;
  // Without a workspace the start only sets the status. The next case has a workspace but no
  // Cargo.toml and is refused as well, and neither refusal may open a tab or touch the summary.
  start_workspace_diagnostics(f.state);
  EXPECT_EQ(status_of(*f.state), "No workspace opened");
  test::TempWorkspace ws;
  testing::open_workspace_root(*f.state, ws.root());
  start_workspace_diagnostics(f.state);
  EXPECT_EQ(status_of(*f.state), "No diagnostics command available for this workspace");
  EXPECT_TRUE(f.state->terminal_tabs.read()->tabs.empty());
  EXPECT_EQ(f.state->problems.read()->summary, "No diagnostics collected");

  // The folder vanished between the start and the job.
  const std::uint64_t tab = ensure_active_terminal_tab(*f.state->terminal_tabs.write());
  // The job is called directly below, so the test first makes the tab and begins the run itself;
  // the job needs the tab and this token to report to the right run.
  const std::uint64_t token =
      begin_terminal_run(*f.state, tab, "cargo check", "Diagnostics", {}, {});
  f.state->problems.write()->problems.push_back(lsp_problem());
  // The "gone" folder is never created. The current workspace generation is passed, so the failure
  // belongs to the open workspace and must be reported, unlike a run that outlives its workspace.
  run_workspace_diagnostics(f.state, CommandSpec{"cargo", {"check"}, {}}, ws.root() / "gone",
                            TerminalRunTarget{tab, token, false, "en"},
                            f.state->workspace.read()->workspace_generation, kDefaultCommandTimeout,
                            {});
  EXPECT_EQ(f.state->problems.read()->summary,
            "Diagnostics bootstrap failed: No such file or directory (os error 2)");
  EXPECT_EQ(status_of(*f.state),
            "Diagnostics bootstrap failed: No such file or directory (os error 2)");
  // A failure before the command starts keeps the earlier list, just as a cargo missing from PATH
  // does.
  EXPECT_EQ(f.state->problems.read()->problems.size(), 1U);
  EXPECT_EQ(active_tab(*f.state).last_success, false);
}

TEST(DiagnosticsRun, ClearProblems) {
  StateFixture f;
  {
    auto problems = f.state->problems.write();
    problems->problems.push_back(lsp_problem());
    problems->files_with_problems.insert("src/other.rs");
    // Set by hand with no run behind it, to show that clearing resets the flag as well as the
    // list.
    problems->diagnostics_running = true;
    problems->show_problems = true;
  }
  clear_problems(*f.state);
  auto problems = f.state->problems.read();
  EXPECT_TRUE(problems->problems.empty());
  EXPECT_TRUE(problems->files_with_problems.empty());
  EXPECT_FALSE(problems->diagnostics_running);
  // Clearing empties the problems view but must not close it.
  EXPECT_TRUE(problems->show_problems);
  EXPECT_EQ(problems->summary, "Problems cleared");
}

TEST(DiagnosticsRun, SummaryTexts) {
  // The wording does not change for a count of one, and large numbers get no separators.
  EXPECT_EQ(problem_summary_text(1, 1, false), "1 problems across 1 files");
  EXPECT_EQ(problem_summary_text(5, 3, true), "5 проблем в 3 файлах");
  EXPECT_EQ(problem_summary_text(0, 0, false), "No problems found");
  EXPECT_EQ(problem_summary_text(0, 0, true), "Проблем не найдено");
  EXPECT_EQ(problem_summary_text(12345, 10, false), "12345 problems across 10 files");
  // The longer form takes the listed count, the total, the files and the language. It says "of"
  // only when the first two differ: 10000 and 12000 do, while 5 and 5 fall back to the short form.
  EXPECT_EQ(problem_summary_text(10000, 12000, 7, false), "10000 of 12000 problems across 7 files");
  EXPECT_EQ(problem_summary_text(10000, 12000, 7, true), "10000 из 12000 проблем в 7 файлах");
  EXPECT_EQ(problem_summary_text(5, 5, 2, false), "5 problems across 2 files");
}

}  // namespace
}  // namespace vy::app
