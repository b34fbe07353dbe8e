// Diagnostics runs with real cargo on small crates without dependencies (and a scripted cargo
// where the run's timing matters).

#include <gtest/gtest.h>

#include <cstdlib>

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

constexpr std::string_view kManifest =
    "[package]\nname = \"diagcrate\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n"
    "[dependencies]\n";

struct CrateFixture : StateFixture {
  CrateFixture() {
    offline.set("CARGO_NET_OFFLINE", "true");
    ws.write_file("Cargo.toml", kManifest);
    testing::open_workspace_root(*state, ws.root());
  }
  bool run_diagnostics() {
    start_workspace_diagnostics(state);
    return testing::wait_run_end(*state, "Running workspace diagnostics");
  }
  test::ScopedEnv offline;
  test::TempWorkspace ws{"vy-diag-crate"};
};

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
    auto problems = f.state->problems.read();
    EXPECT_TRUE(problems->diagnostics_running);
    EXPECT_TRUE(problems->show_problems);
    EXPECT_EQ(problems->summary, "Collecting diagnostics...");
    EXPECT_EQ(problems->problems.size(), 1U) << "the earlier list stays while collecting";
  }
  EXPECT_EQ(status_of(*f.state), "Running workspace diagnostics");
  const TerminalTab started = active_tab(*f.state);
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
    json_line_shown |= line.text.starts_with("{\"reason\":");
  }
  EXPECT_TRUE(json_line_shown) << "cargo's JSON lines reach the tab as printed";
}

TEST(DiagnosticsRun, CargoOffPath) {
  CrateFixture f;
  test::ScopedEnv env;
  env.set("PATH", f.ws.root().string());  // neither cargo nor docker
  f.state->problems.write()->problems.push_back(lsp_problem());
  ASSERT_TRUE(f.run_diagnostics());
  auto problems = f.state->problems.read();
  EXPECT_EQ(problems->summary, "Diagnostics failed: No such file or directory");
  EXPECT_EQ(status_of(*f.state), "Diagnostics failed: No such file or directory");
  EXPECT_EQ(problems->problems, std::vector<Problem>{lsp_problem()}) << "the earlier list stays";
  EXPECT_FALSE(problems->diagnostics_running);
  const TerminalTab tab = active_tab(*f.state);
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
  env.set("FAKE_CARGO_GO", signal.path("go").string());
  start_workspace_diagnostics(f.state);
  const TerminalTab tab = active_tab(*f.state);
  start_open_workspace(f.state, f.ws.root() / "other");
  set_status(*f.state, "opening");
  signal.write_file("go", "");
  ASSERT_TRUE(testing::wait_for([&] { return !active_tab(*f.state).running; }));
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
  start_workspace_diagnostics(f.state);
  ASSERT_TRUE(testing::wait_run_end(*f.state, "Running workspace diagnostics"));
  EXPECT_EQ(f.state->problems.read()->summary, "1 problems across 1 files");
}

TEST(DiagnosticsRun, RefusalsAndBootstrapFailure) {
  StateFixture f;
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
  const std::uint64_t token =
      begin_terminal_run(*f.state, tab, "cargo check", "Diagnostics", {}, {});
  f.state->problems.write()->problems.push_back(lsp_problem());
  run_workspace_diagnostics(f.state, CommandSpec{"cargo", {"check"}, {}}, ws.root() / "gone",
                            TerminalRunTarget{tab, token, false, "en"},
                            f.state->workspace.read()->workspace_generation, kDefaultCommandTimeout,
                            {});
  EXPECT_EQ(f.state->problems.read()->summary,
            "Diagnostics bootstrap failed: No such file or directory (os error 2)");
  EXPECT_EQ(status_of(*f.state),
            "Diagnostics bootstrap failed: No such file or directory (os error 2)");
  EXPECT_EQ(f.state->problems.read()->problems.size(), 1U);
  EXPECT_EQ(active_tab(*f.state).last_success, false);
}

TEST(DiagnosticsRun, ClearProblems) {
  StateFixture f;
  {
    auto problems = f.state->problems.write();
    problems->problems.push_back(lsp_problem());
    problems->files_with_problems.insert("src/other.rs");
    problems->diagnostics_running = true;
    problems->show_problems = true;
  }
  clear_problems(*f.state);
  auto problems = f.state->problems.read();
  EXPECT_TRUE(problems->problems.empty());
  EXPECT_TRUE(problems->files_with_problems.empty());
  EXPECT_FALSE(problems->diagnostics_running);
  EXPECT_TRUE(problems->show_problems);
  EXPECT_EQ(problems->summary, "Problems cleared");
}

TEST(DiagnosticsRun, SummaryTexts) {
  EXPECT_EQ(problem_summary_text(1, 1, false), "1 problems across 1 files");
  EXPECT_EQ(problem_summary_text(5, 3, true), "5 проблем в 3 файлах");
  EXPECT_EQ(problem_summary_text(0, 0, false), "No problems found");
  EXPECT_EQ(problem_summary_text(0, 0, true), "Проблем не найдено");
  EXPECT_EQ(problem_summary_text(12345, 10, false), "12345 problems across 10 files");
}

}  // namespace
}  // namespace vy::app
