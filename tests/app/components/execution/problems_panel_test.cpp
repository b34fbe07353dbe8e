// The problems side of the execution panel: a real cargo run, the row limit, the texts of a row and
// the panel's actions on the list.

#include <sys/stat.h>
#include "app/components/execution/execution_window.h"
#include "app/components/execution/problems_view.h"

#include <cstdlib>
#include <fstream>

#include "support/scoped_env.h"

namespace vy::app {
namespace {

using testing::ExecutionWindowTest;
using testing::status_of;

using ProblemsPanel = ExecutionWindowTest;

Problem problem(std::string path, std::uint32_t line, std::uint32_t column, std::string message,
                ProblemSeverity severity = ProblemSeverity::Error,
                std::optional<std::string> code = std::nullopt) {
  return Problem{std::move(path), "cargo-check", std::move(message), std::move(code), line,
                 column,          severity};
}

// Puts a list into the state without a run. It leaves diagnostics_running alone, so a test that
// needs a run under way sets that flag itself.
void set_problems(AppState& state, std::vector<Problem> items, std::string summary = "") {
  auto problems = state.problems.write();
  // The files are counted before the next line moves items away; in the other order the count
  // would be made on a moved-from vector.
  problems->files_with_problems = count_problem_files(items);
  problems->problems = std::move(items);
  problems->summary = std::move(summary);
  problems->show_problems = true;
}

TEST(ProblemTexts, LocationKindLineAndFirstLine) {
  const Problem coded = problem("src/a.rs", 0, 4, "a\r\nb", ProblemSeverity::Warning, "E1");
  EXPECT_EQ(problem_location(coded), "src/a.rs:1:5");
  // The kind line is severity, code in brackets, then source. Without a code the brackets go too,
  // as the Info case on the next line shows.
  EXPECT_EQ(problem_kind_line(coded), "warning [E1] cargo-check");
  EXPECT_EQ(problem_kind_line(problem("x", 0, 0, "", ProblemSeverity::Info)), "info cargo-check");
  // The first line ends before "\n", and a "\r" in front of it is dropped as well. A text that
  // starts with a line break has an empty first line, the same result as an empty text.
  const std::vector<std::pair<std::string, std::string>> messages = {
      {"one\r\ntwo", "one"}, {"one\ntwo", "one"}, {"whole", "whole"}, {"", ""}, {"\nrest", ""}};
  for (const auto& [message, first] : messages) EXPECT_EQ(problem_first_line(message), first);
}

// The string given to an i32 is the one error (E0308), and the two unused imports are the two
// warnings, which makes the 3 in the caption.
TEST_F(ProblemsPanel, RealCargoRunFillsTheListAndARowOpensItsPosition) {
  // Set before the run starts so that cargo inherits it and stays off the network; the crate has
  // no dependencies to fetch.
  test::ScopedEnv offline;
  offline.set("CARGO_NET_OFFLINE", "true");
  ws.write_file("Cargo.toml",
                "[package]\nname = \"panelcrate\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  ws.write_file("src/main.rs",
                "use std::fmt;\nuse std::io;\n\nfn main() {\n    let x: i32 = \"text\";\n}\n");
  open_workspace();
  show();
  press("panel-tab-problems");
  EXPECT_TRUE(shows("Problems (0)"));
  press("problems-refresh");
  EXPECT_TRUE(shows("Collecting diagnostics..."));
  // A disabled button is recognised by its border, which then has the surface colour. The other
  // tests of this panel rely on the same sign.
  EXPECT_EQ(element("problems-refresh").style.border_color, ui::rgb(palette().bg_surface));
  // Keeps the test app running until the run has lowered its flag. The limit is long because a
  // real cargo has to check a crate here; without a finished run the rows below mean nothing,
  // hence the assertion.
  ASSERT_TRUE(t.run_until([&] { return !state->problems.read()->diagnostics_running; },
                          std::chrono::seconds(120)));
  window->draw();
  EXPECT_TRUE(shows("Problems (3)"));
  // A copy, so the state is not being read while the click further down changes it.
  std::vector<Problem> items = state->problems.read()->problems;
  ASSERT_EQ(items.size(), 3u);
  int errors = 0, warnings = 0;
  for (const Problem& p : items) {
    const auto location = text(problem_location(p));
    EXPECT_TRUE(location.text.starts_with("src/main.rs:"));
    const bool error = p.severity == ProblemSeverity::Error;
    (error ? errors : warnings) += 1;
    // The location text carries the colour of the severity. What is not an error is counted and
    // coloured as a warning in this loop.
    EXPECT_EQ(location.text_style.color, ui::rgb(error ? palette().danger : palette().warning));
  }
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(warnings, 2);
  EXPECT_TRUE(shows("error [E0308] cargo-check"));

  const Problem& error = *std::find_if(items.begin(), items.end(), [](const Problem& p) {
    return p.severity == ProblemSeverity::Error;
  });
  window->click(text(problem_location(error)).center());
  // The cursor gets the stored zero-based numbers, not the ones shown in the row, which are one
  // higher.
  EXPECT_EQ(*state->editor_cursor.read(), (EditorCursor{"src/main.rs", error.line, error.column}));
  // The launcher's record of file opens is read under its mutex, here and in the tests below.
  std::lock_guard lock(launcher->mutex);
  ASSERT_EQ(launcher->file_opens.size(), 1u);
  EXPECT_EQ(launcher->file_opens[0].line, error.line);
  EXPECT_EQ(launcher->file_opens[0].column, error.column);
}

// A cargo that prints 3,000 problems twice each (6,000 messages, 9 MB: far past the output a run
// keeps): every one has its row, the list scrolls to the 3,000th, and a press on it opens its
// place. Only the rows in view are built.
TEST_F(ProblemsPanel, EveryRowOfThousandsCanBeReachedAndTheLastOpensItsPlace) {
  ws.write_file("Cargo.toml", "[package]\nname = \"many\"\nversion = \"0.1.0\"\n");
  test::TempWorkspace bin{"vy-fake-cargo"};
  {
    // The enclosing block closes the stream, so the whole file is on disk before the script prints
    // it.
    std::ofstream out(bin.path("messages.jsonl"));
    // The padding goes into both the message and its rendered form, so one line of output is more
    // than 3,000 bytes long.
    const std::string padding(1500, 'p');
    // The second round repeats the first exactly. The panel has to merge the repeats, since 3,000
    // rows are expected from 6,000 messages.
    for (int round = 0; round < 2; ++round) {
      for (int i = 1; i <= 3000; ++i) {
        const std::string text = "unused variable: `v" + std::to_string(i) + "` " + padding;
        out << R"({"reason":"compiler-message","message":{"message":")" << text
            << R"(","code":null,"level":"warning","rendered":"warning: )" << text
            << R"(","spans":[{"file_name":"src/main.rs","line_start":)" << i
            << R"(,"column_start":5,"is_primary":true}]}})"
            << "\n";
      }
    }
  }
  // The script ignores its arguments and prints the prepared messages. It can only be run once the
  // chmod below has set its execute bits.
  const auto cargo =
      bin.write_file("cargo", "#!/bin/sh\ncat '" + bin.path("messages.jsonl").string() + "'\n");
  ::chmod(cargo.c_str(), 0755);
  test::ScopedEnv env;
  // The script's folder comes first, so its cargo is found before an installed one. The old PATH
  // stays behind it because the script needs cat.
  env.set("PATH", bin.root().string() + ":" + std::getenv("PATH"));
  open_workspace();
  // The window is low, so only a small part of the list fits and the last row starts far out of
  // view.
  show({1024, 240});
  press("panel-tab-problems");
  press("problems-refresh");
  ASSERT_TRUE(t.run_until([&] { return !state->problems.read()->diagnostics_running; },
                          std::chrono::seconds(120)));
  window->draw();
  EXPECT_TRUE(shows("Problems (3000)"));
  // Every message names src/main.rs, so the number of files is 1.
  EXPECT_TRUE(shows("3000 problems across 1 files"));
  element("problem-0");
  EXPECT_FALSE(window->find_by_id("problem-2999"));
  // Each built row has one kind line, so the two counts together are the number of rows built:
  // fewer than 100 of 3,000.
  EXPECT_LT(window->find_all_by_text("error cargo-check").size() +
                window->find_all_by_text("warning cargo-check").size(),
            100U);

  const ui::Bounds list = element("execution-problems").bounds;
  // A row may be built while it lies outside the visible part, so finding it is not enough and its
  // bounds are compared too. Half a pixel is allowed for rounding at the lower edge.
  const auto in_view = [&] {
    auto row = window->find_by_id("problem-2999");
    return row && row->bounds.top() >= list.top() && row->bounds.bottom() <= list.bottom() + 0.5f;
  };
  // The step limit keeps a list that does not scroll from looping forever; the checks on the last
  // row then fail instead.
  for (int step = 0; step < 5000 && !in_view(); ++step)
    window->scroll_wheel(element("execution-problems").center(), {0, -10});
  const auto last = element("problem-2999");
  EXPECT_GE(last.bounds.top(), list.top());
  EXPECT_LE(last.bounds.bottom(), list.bottom() + 0.5f);
  window->click(text("src/main.rs:3000:5").center());
  // The row reads 3000:5 and opens the zero-based 2999 and 4.
  EXPECT_EQ(*state->editor_cursor.read(), (EditorCursor{"src/main.rs", 2999, 4}));
  std::lock_guard lock(launcher->mutex);
  ASSERT_EQ(launcher->file_opens.size(), 1u);
  EXPECT_EQ(launcher->file_opens[0].line, 2999u);
}

TEST_F(ProblemsPanel, ACrlfMessageShowsItsFirstLineAndALocationReadsOneBased) {
  set_problems(*state, {problem("src/a.rs", 0, 4, "first line\r\nsecond line")});
  show();
  EXPECT_TRUE(shows("src/a.rs:1:5"));
  EXPECT_TRUE(shows("first line"));
  EXPECT_FALSE(shows("second line"));
  EXPECT_TRUE(shows("error cargo-check"));
  // The message sits below the location line, not beside it.
  const auto location = window->find_by_text("src/a.rs:1:5");
  const auto message = window->find_by_text("first line");
  ASSERT_TRUE(location && message);
  EXPECT_GE(message->bounds.top(), location->bounds.bottom());
}

// The state is set by hand, so no run exists that could finish and enable the button in the middle
// of the test.
TEST_F(ProblemsPanel, RefreshIsDisabledWhileARunIsUnderWay) {
  open_workspace();
  set_problems(*state, {}, "Collecting diagnostics...");
  state->problems.write()->diagnostics_running = true;
  show();
  const auto refresh = element("problems-refresh");
  EXPECT_EQ(refresh.style.border_color, ui::rgb(palette().bg_surface));
  EXPECT_EQ(refresh.text_style.color, ui::rgb(palette().text_muted));
  window->click(refresh.center());
  // A press that started something would have replaced this text.
  EXPECT_EQ(status_of(*state), "Ready");
}

TEST_F(ProblemsPanel, ClearEmptiesTheListAndSaysSoTwice) {
  set_problems(*state, {problem("src/a.rs", 1, 1, "m")}, "1 problem");
  // Set although nothing runs, to show that clearing also lowers this flag: the refresh button
  // must be enabled again below.
  state->problems.write()->diagnostics_running = true;
  show();
  press("problems-clear");
  EXPECT_TRUE(shows("Problems (0)"));
  EXPECT_EQ(window->find_all_by_text("Problems cleared").size(), 2u) << "toolbar and note";
  EXPECT_EQ(status_of(*state), "Problems list cleared");
  EXPECT_NE(element("problems-refresh").style.border_color, ui::rgb(palette().bg_surface));
  // The set of files with problems has to be emptied along with the list, since the explorer marks
  // its files from that set.
  EXPECT_TRUE(state->problems.read()->files_with_problems.empty());
}

// An empty list alone is not enough: with a summary there would still be something to clear. Here
// both are empty.
TEST_F(ProblemsPanel, NoProblemsAndNoSummaryDisablesClear) {
  set_problems(*state, {}, "");
  show();
  EXPECT_TRUE(shows("No problems"));
  EXPECT_EQ(element("problems-clear").style.border_color, ui::rgb(palette().bg_surface));
}

TEST_F(ProblemsPanel, OnlyPathsInsideTheWorkspaceAreOpened) {
  ws.write_file("src/main.rs", "fn main() {}\n");
  test::TempWorkspace outside{"vy-exec-outside"};
  // The link's own path lies inside the workspace but leads out of it, so a check of the path's
  // text alone would let it pass.
  std::filesystem::create_directory_symlink(outside.root(), ws.path("out-link"));
  open_workspace();
  show();
  // An absolute path, a path that climbs out at once, one that climbs out after a folder of the
  // workspace, and one that leaves through the link.
  for (const std::string path :
       {"/etc/passwd", "../secret.rs", "src/../../x.rs", "out-link/a.rs"}) {
    // The view is called directly, because the subject is the check of the path and not the press
    // on a row.
    view.update(t.app(),
                [&](ExecutionView& v, ui::Context<ExecutionView>&) { v.open_problem(path, 1, 2); });
    EXPECT_EQ(status_of(*state), "Cannot resolve " + path);
  }
  {
    // The block gives the mutex back before the next open_problem, whose open is recorded in the
    // same launcher.
    std::lock_guard lock(launcher->mutex);
    EXPECT_TRUE(launcher->file_opens.empty());
  }
  view.update(t.app(), [](ExecutionView& v, ui::Context<ExecutionView>&) {
    v.open_problem("src/main.rs", 0, 0);
  });
  std::lock_guard lock(launcher->mutex);
  ASSERT_EQ(launcher->file_opens.size(), 1u);
  EXPECT_EQ(launcher->file_opens[0].line, 0u);
}

TEST_F(ProblemsPanel, ViewTabsSwitchWithoutRaisingTheRevision) {
  show();
  // Read after show(), so whatever building the window does to the revision is not counted.
  const std::uint64_t revision = state->ui_revision.load();
  press("panel-tab-problems");
  EXPECT_TRUE(window->find_by_id("execution-problems"));
  press("panel-tab-terminal");
  EXPECT_TRUE(window->find_by_id("terminal-view"));
  EXPECT_EQ(state->ui_revision.load(), revision);
}

}  // namespace
}  // namespace vy::app
