// Typed commands through the state's terminal operations, run by real bash.

#include <gtest/gtest.h>

#include "app/state/recording_launcher.h"
#include "app/state/terminal/terminal_test_support.h"
#include "app/state/terminal_command_job.h"
#include "app/state/terminal_ops.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using testing::active_tab;
using testing::lines_of;
using testing::StateFixture;
using testing::status_of;
using testing::wait_run_end;

// Runs typed commands against an application state whose workspace is a temporary folder, and
// checks what they leave in the tab, the status line, the history and the stored keys. Submitting
// starts a job that reports while the test goes on, so tests poll for the end of a run before they
// read its results. They read copies of the active tab, which must be taken again after each
// further operation. The later tests skip the shell and call the tab, run and history operations
// directly, where the token returned by the start of a run ties reports to that run.
struct TerminalFixture : StateFixture {
  TerminalFixture() { testing::open_workspace_root(*state, ws.root()); }
  std::string root_text() const { return ws.root().string(); }
  // Submits and waits for the end of the run.
  void run(const std::string& command) {
    submit_terminal_command(state, command);
    // The wait needs both a tab that is not running and a status that has moved on from the
    // running text. A failed ASSERT here leaves only this helper, so the calling test carries on.
    ASSERT_TRUE(wait_run_end(*state, "Running terminal command: " + command)) << command;
  }
  test::TempWorkspace ws;
};

TEST(TerminalCommand, EchoHi) {
  TerminalFixture f;
  // The outer spaces must be gone from everything the run records: the status, the prompt line,
  // the title, the typed command and the history.
  submit_terminal_command(f.state, "  echo hi  ");
  EXPECT_EQ(status_of(*f.state), "Running terminal command: echo hi");
  ASSERT_TRUE(wait_run_end(*f.state, "Running terminal command: echo hi"));
  const TerminalTab tab = active_tab(*f.state);
  // The first line is the prompt, made of the folder, "$ " and the command; the output follows.
  // The number beside each text is 0 for both here and 1 for error output.
  EXPECT_EQ(lines_of(tab),
            (std::vector<TerminalLine>{{f.root_text() + "$ echo hi", 0}, {"hi", 0}}));
  EXPECT_FALSE(tab.running);
  EXPECT_EQ(tab.last_success, true);
  EXPECT_EQ(tab.title, "echo hi");
  EXPECT_EQ(tab.run_label, "Terminal");
  EXPECT_EQ(tab.run_cwd, f.root_text());
  EXPECT_EQ(tab.typed_command, "echo hi");
  EXPECT_EQ(tab.last_command, "echo hi");
  EXPECT_EQ(status_of(*f.state), "Terminal command completed");
  EXPECT_EQ(*f.state->terminal_history.read(), std::vector<std::string>{"echo hi"});
  EXPECT_EQ(f.stored(keys::kTerminalHistory), R"(["echo hi"])");
  EXPECT_TRUE(*f.state->execution_visible.read());
  EXPECT_FALSE(f.state->problems.read()->show_problems);
  EXPECT_TRUE(f.state->terminal_runs.lock()->empty()) << "the ended run left terminal_runs";
}

TEST(TerminalCommand, ErrorsAndExitCodes) {
  TerminalFixture f;
  // Standard error must arrive marked 1, and the exit code of 1 must turn into a failed run.
  f.run("echo oops >&2; exit 1");
  TerminalTab tab = active_tab(*f.state);
  ASSERT_EQ(tab.lines.size(), 2U);
  EXPECT_EQ(tab.lines[1], (TerminalLine{"oops", 1}));
  EXPECT_EQ(tab.last_success, false);
  EXPECT_EQ(status_of(*f.state), "Terminal command failed");

  // A second run on the tab starts after a blank separator line.
  f.run("echo again");
  tab = active_tab(*f.state);
  // Two lines from the first run, then the blank separator, the new prompt and "again" make five.
  ASSERT_EQ(tab.lines.size(), 5U);
  EXPECT_EQ(tab.lines[2], (TerminalLine{"", 0}));
  EXPECT_EQ(tab.run_seq, 2U);
}

TEST(TerminalCommand, TimeOutFailsWithoutATimeOutLine) {
  TerminalFixture f;
  // The limit of one second ends the run long before the sleep does. Output printed before the
  // limit stays, and the tab gets no line about the time-out: only the prompt and "start" are
  // there.
  submit_terminal_command(f.state, "echo start; sleep 30", 1s);
  ASSERT_TRUE(wait_run_end(*f.state, "Running terminal command: echo start; sleep 30"));
  EXPECT_EQ(status_of(*f.state), "Terminal command failed");
  const TerminalTab tab = active_tab(*f.state);
  ASSERT_EQ(tab.lines.size(), 2U);
  EXPECT_EQ(tab.lines[1].text, "start");
}

TEST(TerminalCommand, SecondCommandAbortsTheFirst) {
  TerminalFixture f;
  // The shell prints its own process id through $$, which lets the test check later that this very
  // process has ended.
  submit_terminal_command(f.state, "echo $$; sleep 30; echo late");
  ASSERT_TRUE(testing::wait_for([&] { return active_tab(*f.state).lines.size() == 2; }));
  const int first_pid = std::stoi(active_tab(*f.state).lines[1].text);
  // The handle is taken before the second command starts, because an ended run leaves
  // terminal_runs and could not be looked up afterwards.
  TaskHandle first = testing::job_of(*f.state, active_tab(*f.state).id);
  f.run("echo second");
  // Joining the first job before the checks means that a late report from it would already show in
  // the tab or the status.
  first.join();
  EXPECT_TRUE(testing::process_gone_soon(first_pid));
  const TerminalTab tab = active_tab(*f.state);
  for (const TerminalLine& line : tab.lines) EXPECT_NE(line.text, "late");
  EXPECT_EQ(tab.lines.back().text, "second");
  EXPECT_EQ(tab.last_success, true);
  EXPECT_EQ(status_of(*f.state), "Terminal command completed");
}

TEST(TerminalCommand, StopExecution) {
  TerminalFixture f;
  submit_terminal_command(f.state, "echo $$; sleep 30");
  ASSERT_TRUE(testing::wait_for([&] { return active_tab(*f.state).lines.size() == 2; }));
  const int pid = std::stoi(active_tab(*f.state).lines[1].text);
  TaskHandle job = testing::job_of(*f.state, active_tab(*f.state).id);
  // No diagnostics run here; the flag is set by hand to show that a stop clears it along with the
  // terminal run.
  f.state->problems.write()->diagnostics_running = true;
  stop_execution(*f.state);
  job.join();
  EXPECT_TRUE(testing::process_gone_soon(pid));
  TerminalTab tab = active_tab(*f.state);
  // The tab gets the longer text, marked as an error line, while the status line gets the shorter
  // "Execution stopped".
  EXPECT_EQ(tab.lines.back(), (TerminalLine{"Execution stopped by user", 1}));
  EXPECT_FALSE(tab.running);
  EXPECT_EQ(tab.last_success, false);
  EXPECT_EQ(status_of(*f.state), "Execution stopped") << "the aborted job reports nothing";
  EXPECT_FALSE(f.state->problems.read()->diagnostics_running);

  // Stopping a tab that is not running changes nothing.
  set_status(*f.state, "other");
  // The revision is compared as well, so a stop that rewrote the same values and still counted as
  // a change would be noticed.
  const auto revision = f.state->ui_revision.load();
  stop_execution(*f.state);
  EXPECT_EQ(active_tab(*f.state), tab);
  EXPECT_EQ(status_of(*f.state), "other");
  EXPECT_EQ(f.state->ui_revision.load(), revision);
}

TEST(TerminalCommand, RefusalsAndBootstrapFailure) {
  StateFixture f;
  submit_terminal_command(f.state, "echo hi");
  EXPECT_EQ(status_of(*f.state), "No workspace opened");
  EXPECT_TRUE(f.state->terminal_tabs.read()->tabs.empty());

  test::TempWorkspace ws;
  // The root names a subfolder that is not there. The workspace counts as open, so the command is
  // accepted, but the shell cannot be started in that folder.
  testing::open_workspace_root(*f.state, ws.root() / "gone");
  // With a workspace open, the blank text alone causes this refusal, which must come before any
  // tab or history entry is made.
  submit_terminal_command(f.state, "   ");
  EXPECT_EQ(status_of(*f.state), "Enter a command to run");
  EXPECT_TRUE(f.state->terminal_history.read()->empty());
  EXPECT_TRUE(f.state->terminal_tabs.read()->tabs.empty());

  submit_terminal_command(f.state, "echo hi");
  ASSERT_TRUE(wait_run_end(*f.state, "Running terminal command: echo hi"));
  EXPECT_EQ(status_of(*f.state),
            "Terminal bootstrap failed: No such file or directory (os error 2)");
  const TerminalTab tab = active_tab(*f.state);
  // The tab line holds the bare system error; only the status puts "Terminal bootstrap failed: "
  // in front of it.
  EXPECT_EQ(tab.lines.back(), (TerminalLine{"No such file or directory (os error 2)", 1}));
  EXPECT_EQ(tab.last_success, false);
}

TEST(TerminalCommand, RussianTexts) {
  TerminalFixture f;
  f.state->provider_settings.write()->locale = "ru-RU";
  submit_terminal_command(f.state, "true");
  EXPECT_EQ(status_of(*f.state), "Запуск terminal-команды: true");
  ASSERT_TRUE(wait_run_end(*f.state, "Запуск terminal-команды: true"));
  EXPECT_EQ(status_of(*f.state), "Команда терминала завершена");
  // The run label is translated too, not only the status.
  EXPECT_EQ(active_tab(*f.state).run_label, "Терминал");
  f.run("false");
  EXPECT_EQ(status_of(*f.state), "Команда терминала завершилась с ошибкой");
}

TEST(TerminalLines, ATabKeepsItsNewest2000Lines) {
  TerminalFixture f;
  // The prompt and 2001 numbers make 2002 lines. With a limit of 2000 the two oldest go, so the
  // first line left is "2".
  f.run("seq 1 2001");
  TerminalTab tab = active_tab(*f.state);
  ASSERT_EQ(tab.lines.size(), 2000U) << "the echo line and line 1 were dropped";
  EXPECT_EQ(tab.lines[0].text, "2");
  EXPECT_EQ(tab.lines.back().text, "2001");
  // The appended count includes dropped lines, so it keeps growing after the size has stopped at
  // 2000.
  EXPECT_EQ(tab.lines.appended(), 2002U);

  // Reports with an older token or for another tab are dropped.
  const std::uint64_t old_token = tab.run_seq;
  const std::uint64_t token = begin_terminal_run(*f.state, tab.id, "x", "Terminal", {}, {});
  EXPECT_EQ(token, old_token + 1);
  append_terminal_line(*f.state, tab.id, old_token, 0, "stale");
  append_terminal_line(*f.state, tab.id + 100, token, 0, "elsewhere");
  append_terminal_line(*f.state, tab.id, token, 1, "fresh");
  tab = active_tab(*f.state);
  EXPECT_EQ(tab.lines.back(), (TerminalLine{"fresh", 1}));
  // The line before "fresh" is the separator added when the run began. Had the stale report been
  // accepted, it would stand between the two.
  EXPECT_EQ(tab.lines[tab.lines.size() - 2], (TerminalLine{"", 0}));
  EXPECT_FALSE(set_terminal_run_state(*f.state, tab.id, old_token, true));
  EXPECT_TRUE(set_terminal_run_state(*f.state, tab.id, token, true));
  // No tab has the id 999, so no run begins and the token is 0. Real tokens start at 1, as the
  // first run of a tab raises run_seq from 0.
  EXPECT_EQ(begin_terminal_run(*f.state, 999, "x", "Terminal", {}, {}), 0U);
}

TEST(TerminalHistory, NotRepeatedAfterItselfAndBounded) {
  StateFixture f;
  push_terminal_history(*f.state, "a");
  // The entry is trimmed before it is compared with the newest one, so " a " counts as a repeat of
  // "a".
  push_terminal_history(*f.state, " a ");
  EXPECT_EQ(*f.state->terminal_history.read(), std::vector<std::string>{"a"});
  push_terminal_history(*f.state, "b");
  // Only a direct repeat is skipped: with "b" in between, "a" is stored again. The blank entry
  // after it is ignored.
  push_terminal_history(*f.state, "a");
  push_terminal_history(*f.state, "   ");
  EXPECT_EQ(*f.state->terminal_history.read(), (std::vector<std::string>{"a", "b", "a"}));
  // Three entries plus 200 make 203, so the limit of 200 pushes out "a", "b" and "a", and "c0"
  // becomes the oldest.
  for (int i = 0; i < 200; ++i) push_terminal_history(*f.state, "c" + std::to_string(i));
  auto history = *f.state->terminal_history.read();
  ASSERT_EQ(history.size(), 200U);
  EXPECT_EQ(history.front(), "c0");
  EXPECT_EQ(history.back(), "c199");
  EXPECT_EQ(f.on_disk(keys::kTerminalHistory)->substr(0, 12), R"(["c0","c1",")");
}

TEST(TerminalTitles, TitlesAndRenames) {
  struct Case {
    std::string command;
    std::string title;
  };
  // Runs of spaces shrink to one, and a title may have 32 characters. A longer one keeps 29 and
  // gets "...", which makes 32 again: 33 z's become 29 and the dots. The é row shows that
  // characters are counted, not bytes, as each é takes two bytes in UTF-8.
  for (const Case& c : std::vector<Case>{
           {"", "Terminal"},
           {"   ", "Terminal"},
           {"cargo   test  --all", "cargo test --all"},
           {std::string(32, 'x'), std::string(32, 'x')},
           {std::string(40, 'y'), std::string(29, 'y') + "..."},
           {std::string(33, 'z'), std::string(29, 'z') + "..."},
           {"ééééééééééééééééééééééééééééééééé", "ééééééééééééééééééééééééééééé..."},
       }) {
    EXPECT_EQ(terminal_title_for_command(c.command), c.title) << c.command;
  }

  StateFixture f;
  const std::uint64_t tab = new_terminal_tab(*f.state);
  EXPECT_EQ(active_tab(*f.state).title, "Terminal 1");
  rename_terminal_tab(*f.state, tab, "  mine ");
  (void)begin_terminal_run(*f.state, tab, "make all", "Terminal", {}, {});
  EXPECT_EQ(active_tab(*f.state).title, "mine") << "a named tab keeps its name across runs";
  // An empty name removes the user's name, and the title falls back to the last command, which was
  // recorded even while the name hid it.
  rename_terminal_tab(*f.state, tab, "");
  EXPECT_EQ(active_tab(*f.state).title, "make all");
  const std::uint64_t fresh = new_terminal_tab(*f.state);
  rename_terminal_tab(*f.state, fresh, "x");
  // This tab has never run a command, so removing its name brings back the numbered title.
  rename_terminal_tab(*f.state, fresh, " ");
  EXPECT_EQ(active_tab(*f.state).title, "Terminal 2");
}

TEST(TerminalTabsOps, CloseClearAndRussianTabNames) {
  StateFixture f;
  f.state->provider_settings.write()->locale = "ru-RU";
  const std::uint64_t a = new_terminal_tab(*f.state);
  EXPECT_EQ(active_tab(*f.state).title, "Терминал 1");
  // Closing the only tab must not leave the list empty: a new one takes its place with the next
  // id, 2, and becomes active.
  close_terminal_tab(*f.state, a);
  {
    auto tabs = f.state->terminal_tabs.read();
    ASSERT_EQ(tabs->tabs.size(), 1U);
    EXPECT_EQ(tabs->tabs[0].id, 2U);
    EXPECT_EQ(tabs->tabs[0].title, "Terminal 2") << "the replacement is English";
    EXPECT_EQ(tabs->active_tab_id, 2U);
  }
  const std::uint64_t b = new_terminal_tab(*f.state);
  const std::uint64_t c = new_terminal_tab(*f.state);
  // The newest tab is active after the two calls, so b is made active by hand to test the closing
  // of an active tab that has others on both sides.
  f.state->terminal_tabs.write()->active_tab_id = b;
  close_terminal_tab(*f.state, b);
  EXPECT_EQ(f.state->terminal_tabs.read()->active_tab_id, c) << "the last remaining tab";

  // A finished run is put together by hand, so that the clearing below has output, a last command
  // and a result to remove.
  const std::uint64_t token = begin_terminal_run(*f.state, c, "x", "Terminal", {}, {});
  append_terminal_line(*f.state, c, token, 0, "line");
  (void)set_terminal_run_state(*f.state, c, token, true);
  clear_terminal_output(*f.state);
  const TerminalTab tab = active_tab(*f.state);
  EXPECT_TRUE(tab.lines.empty());
  EXPECT_FALSE(tab.last_command);
  EXPECT_FALSE(tab.last_success);
}

}  // namespace
}  // namespace vy::app
