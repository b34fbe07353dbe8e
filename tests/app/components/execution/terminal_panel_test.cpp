// The terminal side of the execution panel with commands run by real bash.

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

#include "app/components/execution/execution_window.h"
#include "app/components/input_window.h"
#include "app/state/terminal_ops.h"

namespace vy::app {
namespace {

using testing::active_tab;
using testing::close_to;
using testing::ExecutionWindowTest;
using testing::process_gone_soon;

using TerminalPanel = ExecutionWindowTest;

// The children of this process whose program is `comm`.
std::vector<int> children_named(const std::string& comm) {
  // Reads /proc/<pid>/stat of each process and keeps the pids whose name, parent and state fit.
  // Only direct children count: a program started by a shell that is itself the child of this
  // process is not found. Where /proc cannot be opened the result is empty.
  std::vector<int> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* e = readdir(proc)) {
    // atoi gives 0 for names that are not numbers, such as "self", so those entries are passed
    // over.
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // The process may have ended since its entry was read; then there is no line and it is
    // skipped.
    if (!std::getline(stat, line)) continue;
    // The program's name stands in parentheses and may itself hold spaces or parentheses, so it
    // runs from the first "(" to the last ")". In "42 (a) b) S 7" the name is "a) b", the state S
    // and the parent 7.
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // Two characters on from the last ")" is past the space, where the state letter begins.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    // A process in state Z has ended and only waits to be collected by its parent, so it does not
    // count as running.
    if (line.substr(open + 1, close - open - 1) == comm && ppid == getpid() && state != 'Z') {
      out.push_back(pid);
    }
  }
  closedir(proc);
  return out;
}

TEST_F(TerminalPanel, EchoShowsTheEchoLineTheOutputAndDoneAndGivesTheFocusBack) {
  open_workspace();
  show();
  EXPECT_TRUE(shows("Terminal ready"));
  EXPECT_TRUE(shows(root_text() + "$"));
  enter_command("echo hi");
  // The command runs in another process, so its output and its result can only be checked once the
  // run is over.
  wait_idle();
  EXPECT_TRUE(shows(root_text() + "$ echo hi"));
  EXPECT_TRUE(shows("hi"));
  // The header joins the panel's name, the folder and the state of the run, and its colour follows
  // the state: success here, danger after a failure, secondary text when idle.
  EXPECT_EQ(text("Terminal  |  " + root_text() + "  |  done").text_style.color,
            ui::rgb(palette().success));
  EXPECT_EQ(input_text(), "");
  // The input row is not there during a run, so the focus has to be given to the input anew when
  // the row returns.
  EXPECT_TRUE(input_focused());
  EXPECT_EQ(panel().command_history(), std::vector<std::string>{"echo hi"});
}

// Wherever the output is pressed, the keys then typed reach the command input, also from a focus
// elsewhere (the editor's).
TEST_F(TerminalPanel, APressAnywhereOnTheOutputFocusesTheCommandInput) {
  open_workspace();
  show();
  enter_command("echo hi");
  wait_idle();
  const ui::ElementInfo output = element("execution-terminal");
  const ui::ElementInfo row = element("terminal-input-row");
  // The third press lands 5 px above the lower edge of the output. Without this room it could hit
  // the input row itself and prove nothing.
  ASSERT_GT(output.bounds.bottom(), row.bounds.bottom() + 20) << "room below the input row";
  const std::vector<std::pair<std::string, ui::Point>> presses = {
      {"an output line", text("hi").center()},
      {"the prompt", text(root_text() + "$").center()},
      {"below the input row", {row.center().x, output.bounds.bottom() - 5}},
  };
  for (const auto& [name, point] : presses) {
    SCOPED_TRACE(name);
    // The focus is taken away before each press, so it can only come back through that press.
    window->window().blur();
    ASSERT_FALSE(input_focused());
    window->click(point);
    EXPECT_TRUE(input_focused());
    window->type("x");
  }
  // One "x" for each of the three presses: every key reached the input, and no press cleared what
  // was typed before.
  EXPECT_EQ(input_text(), "xxx");
}

// A non-zero exit status is what makes a run failed; the header and the dot on the run's tab both
// take the danger colour.
TEST_F(TerminalPanel, AFailedRunIsMarkedInDanger) {
  open_workspace();
  show();
  enter_command("exit 3");
  wait_idle();
  EXPECT_EQ(text("Terminal  |  " + root_text() + "  |  failed").text_style.color,
            ui::rgb(palette().danger));
  const auto tab = active_tab(*state);
  EXPECT_EQ(element("tab-dot-" + std::to_string(tab.id)).style.background,
            ui::rgb(palette().danger));
}

TEST_F(TerminalPanel, StopEndsTheRunAndLeavesNoProcess) {
  open_workspace();
  show();
  // Long enough to be still running when the stop is pressed.
  enter_command("sleep 30");
  std::vector<int> sleepers;
  // Waits until the process really exists. A stop pressed earlier would leave no pid to check, and
  // the loop at the end would pass without testing anything.
  ASSERT_TRUE(t.run_until([&] {
    sleepers = children_named("sleep");
    return !sleepers.empty();
  }));
  window->draw();
  // A running command hides the input row, and the stop brings it back.
  EXPECT_FALSE(window->find_by_id("terminal-input-row"));
  EXPECT_TRUE(shows("Terminal  |  " + root_text() + "  |  running"));
  press("terminal-stop");
  EXPECT_EQ(text("Execution stopped by user").text_style.color, ui::rgb(palette().danger));
  EXPECT_TRUE(window->find_by_id("terminal-input-row"));
  // The pids noted before the stop are checked. A new search by name could miss a survivor that no
  // longer has this process as its parent.
  for (int pid : sleepers) EXPECT_TRUE(process_gone_soon(pid)) << pid;
  EXPECT_EQ(testing::status_of(*state), "Execution stopped");
}

TEST_F(TerminalPanel, HistoryWalksOlderAndNewerAndEscapeClears) {
  *state->terminal_history.write() = {"a", "b", "c"};
  show();
  window->click(element("terminal-input").center());
  // From the empty input three presses of up go c, b, a, and a fourth stays on the oldest. Two
  // presses of down come back to c, and the third leaves the history, with an empty input and no
  // cursor.
  std::vector<std::pair<std::string, std::string>> steps = {
      {"up", "c"},   {"up", "b"},   {"up", "a"}, {"up", "a"},
      {"down", "b"}, {"down", "c"}, {"down", ""}};
  for (const auto& [key, expected] : steps) {
    window->key(key);
    EXPECT_EQ(input_text(), expected) << key;
  }
  EXPECT_FALSE(panel().history_cursor());
  window->type("typed");
  // With no recalled command, down still clears what was typed.
  window->key("down");
  EXPECT_EQ(input_text(), "");
  window->key("up");
  // Escape after a recall clears the text and the place in the history, so the next up starts at
  // the newest command again.
  window->key("escape");
  EXPECT_EQ(input_text(), "");
  EXPECT_FALSE(panel().history_cursor());
}

TEST_F(TerminalPanel, EmptyHistoryAndBlankCommandsChangeNothing) {
  show();
  window->click(element("terminal-input").center());
  window->type("  ");
  window->key("up");
  window->key("down");
  window->key("enter");
  // The two spaces survive all three keys: with an empty history up and down leave the text alone,
  // and enter does not submit a blank command.
  EXPECT_EQ(input_text(), "  ");
  EXPECT_TRUE(panel().command_history().empty());
}

TEST_F(TerminalPanel, EveryCommandOfTheSessionIsReachableAndTheNewest200Persist) {
  show();
  // No workspace is open, so nothing is executed, but submit_command records the commands all the
  // same.
  view.update(t.app(), [](ExecutionView& v, ui::Context<ExecutionView>& cx) {
    for (int i = 0; i < 201; ++i) v.submit_command("cmd" + std::to_string(i), cx);
    v.submit_command("cmd200", cx);  // the same again adds nothing
  });
  EXPECT_EQ(panel().command_history().size(), 201u);
  window->click(element("terminal-input").center());
  // The first press shows cmd200 and each further one goes back by one command, so the 201st shows
  // cmd0.
  for (int i = 0; i < 201; ++i) window->key("up");
  EXPECT_EQ(input_text(), "cmd0");

  // A restart: the state is loaded again from its folder.
  state = load_app_state(runtime, launcher, credentials);
  // Needed after the state is replaced: the earlier window was built on the old one.
  show();
  // Of cmd0 to cmd200 the oldest is dropped on saving, which leaves cmd1 to cmd200. Asserted,
  // because front() and back() need a list that is not empty.
  ASSERT_EQ(panel().command_history().size(), 200u);
  EXPECT_EQ(panel().command_history().front(), "cmd1");
  EXPECT_EQ(panel().command_history().back(), "cmd200");
}

TEST_F(TerminalPanel, DoublePressRenamesEnterSavesBlankRestoresEscapeCancels) {
  const std::uint64_t id = new_terminal_tab(*state);
  show();
  // The title changes from case to case, so the place of the caption is looked up afresh each
  // time.
  auto caption_point = [&] { return text(active_tab(*state).title).center(); };
  struct Case {
    std::string typed, key, title;
    bool custom;
  };
  // The cases build on each other in this order: the first saves "build", the second must leave
  // that title as it is, and the third drops the custom title for the default one made from the
  // id.
  const std::vector<Case> cases = {
      {"build", "enter", "build", true},
      {"ignored", "escape", "build", true},
      {"   ", "enter", "Terminal " + std::to_string(id), false},
  };
  for (const Case& c : cases) {
    double_press(caption_point());
    ASSERT_EQ(panel().renaming_tab(), id) << c.typed;
    EXPECT_TRUE(window->find_by_id("tab-rename"));
    EXPECT_EQ(panel().rename_input().read(t.app()).placeholder(),
              "Rename tab...  (Enter save, Esc cancel)");
    EXPECT_TRUE(panel().rename_input().read(t.app()).focus_handle().is_focused(window->window()));
    window->type(c.typed);
    window->key(c.key);
    EXPECT_FALSE(panel().renaming_tab()) << c.typed;
    // However the renaming ended, the field is left empty, so the next one does not start with old
    // text.
    EXPECT_EQ(panel().rename_input().read(t.app()).content(), "");
    window->draw();
    const auto tab = active_tab(*state);
    EXPECT_EQ(tab.title, c.title) << c.typed;
    EXPECT_EQ(tab.custom_title, c.custom) << c.typed;
    EXPECT_TRUE(shows(c.title));
  }
}

TEST_F(TerminalPanel, CloseButtonsOnlyWithTwoTabsAndClosingTheActiveActivatesTheLast) {
  const std::uint64_t first = new_terminal_tab(*state);
  show();
  // Without a workspace the header says "project root" where the path would be.
  EXPECT_EQ(text("Terminal  |  project root  |  idle").text_style.color,
            ui::rgb(palette().text_secondary));
  // A lone tab has no close button, so the last tab cannot be closed from the panel.
  EXPECT_FALSE(window->find_by_id("tab-close-" + std::to_string(first)));
  press("terminal-new");
  press("terminal-new");
  // A new tab becomes the active one. Ids are given out in sequence, so the tab between the two is
  // first + 1.
  const std::uint64_t third = active_tab(*state).id;
  for (std::uint64_t id : {first, first + 1, third}) {
    EXPECT_TRUE(window->find_by_id("tab-close-" + std::to_string(id))) << id;
  }
  press("tab-select-" + std::to_string(first));
  EXPECT_EQ(active_tab(*state).id, first);
  press("tab-close-" + std::to_string(first));
  // The last tab is activated, not the neighbour: after first is closed, first + 1 would be the
  // nearest.
  EXPECT_EQ(active_tab(*state).id, third);
  EXPECT_FALSE(window->find_by_id("terminal-tab-" + std::to_string(first)));
  press("tab-close-" + std::to_string(first + 1));
  // Closing a tab that is not active leaves the active one as it is.
  EXPECT_EQ(active_tab(*state).id, third);
  EXPECT_FALSE(window->find_by_id("tab-close-" + std::to_string(third)));
}

TEST_F(TerminalPanel, LongOutputEndsOnItsLastLineAndANewLineAtTheCapFollowsAgain) {
  open_workspace();
  show();
  // More lines than a tab keeps, so the oldest are dropped and the list stands at its cap for the
  // second half of the test.
  enter_command("seq 1 2500");
  wait_idle();
  const auto terminal = element("execution-terminal");
  const auto last = text("2500");
  EXPECT_TRUE(terminal.bounds.contains(last.center()));
  // The input row that came back is below the last line, in view too.
  EXPECT_TRUE(terminal.bounds.contains(element("terminal-input").center()));
  EXPECT_FALSE(shows("1500"));

  // Rows just outside the output are built too (the list's overscan): only what lies inside counts.
  const auto in_view = [&](const std::string& line) {
    auto row = window->find_by_text(line);
    return row && terminal.bounds.contains(row->center());
  };
  // Scrolls up, away from the end, so the output no longer follows its last line.
  window->scroll_wheel(terminal.center(), {0, 40});
  window->draw();
  EXPECT_FALSE(in_view("2500"));
  const ui::Point scrolled = panel().terminal_scroll().offset();
  window->draw();
  // Drawing alone must not pull the view back to the end; only a new line may do that.
  EXPECT_EQ(panel().terminal_scroll().offset().y, scrolled.y) << "no new line: the view stays";

  const auto tab = active_tab(*state);
  ASSERT_EQ(tab.lines.size(), kMaxTerminalLines);
  // At the cap an added line pushes out an old one, so the number of lines stays the same. The
  // view must notice the new line without relying on that number.
  append_terminal_line(*state, tab.id, tab.run_seq, 0, "after the cap");
  window->draw();
  EXPECT_TRUE(terminal.bounds.contains(text("after the cap").center()));
}

// The output scrolls only down: a line longer than the panel wraps inside it, every character in
// view, and the lines after it move down by the rows it takes.
TEST_F(TerminalPanel, ALongLineWrapsInsideTheOutput) {
  open_workspace();
  show({700, 400});
  std::string long_line;
  for (int i = 0; i < 60; ++i) long_line += "word" + std::to_string(i) + " ";
  // The space at the end goes, so that the printed line is exactly the text looked up below.
  long_line.pop_back();
  // The quotes pass the words as one argument. The second echo gives a line whose place shows how
  // far the wrapped one reaches.
  enter_command("echo '" + long_line + "'; echo after");
  wait_idle();
  const auto terminal = element("execution-terminal");
  const auto wrapped = text(long_line);
  EXPECT_GE(wrapped.bounds.left(), terminal.bounds.left());
  EXPECT_LE(wrapped.bounds.right(), terminal.bounds.right());
  // Two rows of 12 px text at a line height of 1.3 are 31.2 px high, so a greater height means at
  // least three rows.
  EXPECT_GT(wrapped.bounds.size.height, 2 * 12 * 1.3f);
  EXPECT_GE(text("after").bounds.top(), wrapped.bounds.bottom());
  // With nothing to scroll sideways, no part of the line can be hidden to the right.
  EXPECT_EQ(panel().terminal_scroll().max_offset().width, 0.f);
}

// A line with no break point (a hash, base64) wraps at the panel's width as a terminal wraps it:
// 300 and 5,000 characters, every one of them inside the output on some row.
TEST_F(TerminalPanel, ALineWithoutBreakPointsWrapsAtThePanelsWidth) {
  open_workspace();
  (void)new_terminal_tab(*state);
  show({1024, 700});
  for (const std::size_t length : {std::size_t{300}, std::size_t{5000}}) {
    SCOPED_TRACE(length);
    // The prefix has 7 characters, so the line is exactly as long as asked: 300 gives 293 letters
    // after it.
    const std::string line = "sha512-" + std::string(length - 7, 'A');
    const auto tab = active_tab(*state);
    append_terminal_line(*state, tab.id, tab.run_seq, 0, line);
    append_terminal_line(*state, tab.id, tab.run_seq, 0, "after " + std::to_string(length));
    window->draw();
    const auto terminal = element("execution-terminal");
    const auto wrapped = text(line);
    EXPECT_GE(wrapped.bounds.left(), terminal.bounds.left());
    EXPECT_LE(wrapped.bounds.right(), terminal.bounds.right());
    // Every character has its place on some row: the line broken at the text's width gives rows
    // no wider than it, and the text is as tall as all of them.
    const ui::WrappedText rows = t.app().text_system().wrap(line, ui::Font{.family = "Menlo"}, 12,
                                                            wrapped.bounds.size.width);
    // Integer division: 300 / 200 is 1, so at least 2 rows are needed, and 5000 / 200 is 25, so at
    // least 26.
    EXPECT_GT(rows.line_starts.size(), length / 200);
    for (const float width : rows.line_widths) EXPECT_LE(width, wrapped.bounds.size.width + 0.5f);
    // The height shared out over the rows must be one row of 12 * 1.3 = 15.6 px. A row that was
    // cut off or not counted in the layout would lower it.
    EXPECT_NEAR(wrapped.bounds.size.height / static_cast<float>(rows.line_starts.size()), 12 * 1.3f,
                0.5f);
    EXPECT_GE(text("after " + std::to_string(length)).bounds.top(), wrapped.bounds.bottom());
    EXPECT_EQ(panel().terminal_scroll().max_offset().width, 0.f);
  }
}

TEST_F(TerminalPanel, EmptyLinesKeepTheirHeightAndErrorLinesAreDanger) {
  open_workspace();
  show();
  enter_command("echo one; echo; echo three; echo bad >&2");
  wait_idle();
  const auto one = text("one"), three = text("three");
  const auto echo = text(root_text() + "$ echo one; echo; echo three; echo bad >&2");
  // The command, "one", the empty line and "three" follow each other, so from "one" to "three" is
  // two rows where the command to "one" is one. An empty line without height would make the two
  // distances equal.
  EXPECT_FLOAT_EQ(three.bounds.top() - one.bounds.top(),
                  2 * (one.bounds.top() - echo.bounds.top()));
  // This line went to stderr, which alone sets its colour: the run itself ended well.
  EXPECT_EQ(text("bad").text_style.color, ui::rgb(palette().danger));
  EXPECT_EQ(one.text_style.color, ui::rgb(palette().text));
}

TEST_F(TerminalPanel, RussianTextsOnlyForRuRu) {
  // The locale is compared exactly: neither the bare language nor another letter case selects the
  // Russian texts.
  for (const auto& [locale, ready] : std::vector<std::pair<std::string, std::string>>{
           {"ru-RU", "Терминал готов"}, {"ru", "Terminal ready"}, {"ru-ru", "Terminal ready"}}) {
    state->provider_settings.write()->locale = locale;
    show();
    EXPECT_TRUE(shows(ready)) << locale;
  }
}

}  // namespace
}  // namespace vy::app

namespace vy::app {
namespace {

using TerminalActions = testing::ExecutionWindowTest;

TEST_F(TerminalActions, ClearingSaysSoInTheLanguageOfRuRuOnly) {
  for (const auto& [locale, cleared] :
       std::vector<std::pair<std::string, std::string>>{{"en", "Terminal output cleared"},
                                                        {"ru", "Terminal output cleared"},
                                                        {"ru-RU", "Вывод терминала очищен"}}) {
    state->provider_settings.write()->locale = locale;
    // A new tab for each locale, so the line added next is the only one there is to clear.
    const std::uint64_t id = new_terminal_tab(*state);
    append_terminal_line(*state, id, 0, 0, "output");
    show();
    press("terminal-clear");
    EXPECT_EQ(testing::status_of(*state), cleared) << locale;
    EXPECT_TRUE(active_tab(*state).lines.empty());
    EXPECT_EQ(element("terminal-clear").style.border_color, ui::rgb(palette().bg_surface))
        << "nothing left to clear";
  }
}

TEST_F(TerminalActions, AStaleTabIdChangesNothingAndABlankTitleShowsTheDefaultCaption) {
  const std::uint64_t first = new_terminal_tab(*state);
  const std::uint64_t second = new_terminal_tab(*state);
  // Written straight into the state, since renaming a tab to blanks would restore the default
  // title and never store them.
  state->terminal_tabs.write()->tabs[0].title = "   ";
  show();
  EXPECT_TRUE(shows("Terminal " + std::to_string(first)));
  const std::uint64_t revision = state->ui_revision.load();
  // No tab has this id. The call must neither change the selection nor raise the revision, which
  // would announce a change that did not happen.
  view.update(t.app(),
              [](ExecutionView& v, ui::Context<ExecutionView>&) { v.select_terminal_tab(999); });
  // The tab created last is still the active one.
  EXPECT_EQ(active_tab(*state).id, second);
  EXPECT_EQ(state->ui_revision.load(), revision);
}

TEST_F(TerminalActions, AnEditedRecalledCommandRunsAsEditedAndUpShowsTheOneBefore) {
  *state->terminal_history.write() = {"a", "b", "c"};
  show();
  window->click(element("terminal-input").center());
  window->key("up");
  window->key("up");
  window->type("x");
  // Typed text goes to the end of the recalled command, here "b".
  EXPECT_EQ(input_text(), "bx");
  window->key("up");
  // Editing does not lose the place in the history: up continues from "b" to "a", and the edit
  // "bx" is dropped.
  EXPECT_EQ(input_text(), "a");
  window->type("z");
  window->key("enter");
  // The edited text is added as a new command, and the entries it was recalled from stay
  // unchanged.
  EXPECT_EQ(panel().command_history(), (std::vector<std::string>{"a", "b", "c", "az"}));
  // Without a workspace the command is refused, yet it is in the history and the input is empty.
  EXPECT_EQ(testing::status_of(*state), "No workspace opened");
  EXPECT_EQ(input_text(), "");
}

}  // namespace
}  // namespace vy::app
