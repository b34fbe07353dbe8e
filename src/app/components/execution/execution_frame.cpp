// Drawing the execution panel: the view tabs, the terminal tab strip with its status and tools,
// the output with the command line, or the problems view.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/execution/execution_panel_texts.h"
#include "app/components/execution/execution_view.h"
#include "app/components/execution/panel_elements.h"
#include "app/components/execution/problems_view.h"
#include "core/support/unicode.h"

namespace vy::app {

using namespace ui;

namespace {

// A tab as one drawing needs it: everything but its lines, which the output reads in view only.
struct TabCopy {
  std::string title;
  // Empty when the tab has no run to name; run_status then falls back to the general terminal
  // word, and does likewise for run_cwd.
  std::optional<std::string> run_label;
  std::optional<std::string> run_cwd;
  std::uint64_t id = 0;
  std::size_t line_count = 0;
  // Compared between frames together with line_count, so that output is noticed even if the number
  // of lines held stays the same.
  std::uint64_t appended = 0;
  bool running = false;
  // Empty means no result is known, which is different from false.
  std::optional<bool> last_success;
};

struct TabsCopy {
  std::vector<TabCopy> tabs;
  std::optional<std::size_t> active;  // index into tabs
};

// Copies all tabs under one read access, so the strip, the status and the row count of a frame
// agree with each other. The access ends on return, before any element is built.
TabsCopy copy_tabs(const AppState& state) {
  TabsCopy out;
  auto tabs = state.terminal_tabs.read();
  out.tabs.reserve(tabs->tabs.size());
  for (const TerminalTab& tab : tabs->tabs) {
    // Taken before the push, so the current size is the index this tab is about to get. If no tab
    // has the active id, `active` stays empty and the panel draws without one.
    if (tabs->active_tab_id == tab.id) out.active = out.tabs.size();
    out.tabs.push_back(TabCopy{tab.title, tab.run_label, tab.run_cwd, tab.id, tab.lines.size(),
                               tab.lines.appended(), tab.running, tab.last_success});
  }
  return out;
}

// Copies the totals and flags but not the problems themselves; problems_view receives the state as
// well.
ProblemsCopy copy_problems(const AppState& state) {
  ProblemsCopy out;
  auto problems = state.problems.read();
  out.revision = problems->revision;
  out.total = problems->problems.size();
  out.summary = problems->summary;
  out.diagnostics_running = problems->diagnostics_running;
  out.show_problems = problems->show_problems;
  return out;
}

struct RunStatus {
  std::string line;
  std::uint32_t colour;
};

// Running outranks the result of the previous run. An empty last_success equals neither true nor
// false, so such a tab stays at Idle. A tab labelled "make" with folder "src" gives "make  |  src
// |  " followed by the state word.
RunStatus run_status(const TabCopy* tab, const ThemePalette& p, bool russian) {
  // Without an active tab there is no label or folder to show, so a single ready text stands for
  // the whole line.
  if (!tab)
    return {std::string(execution_text(ExecutionText::TerminalReady, russian)), p.text_secondary};
  ExecutionText word = ExecutionText::Idle;
  std::uint32_t colour = p.text_secondary;
  if (tab->running) {
    word = ExecutionText::Running;
    colour = p.warning;
  } else if (tab->last_success == true) {
    word = ExecutionText::Done;
    colour = p.success;
  } else if (tab->last_success == false) {
    word = ExecutionText::Failed;
    colour = p.danger;
  }
  const std::string label =
      tab->run_label.value_or(std::string(execution_text(ExecutionText::Terminal, russian)));
  const std::string folder =
      tab->run_cwd.value_or(std::string(execution_text(ExecutionText::ProjectRoot, russian)));
  return {label + "  |  " + folder + "  |  " + std::string(execution_text(word, russian)), colour};
}

// A failure keeps its colour after the run, while a successful run goes back to the muted dot, the
// same as a tab without a result.
std::uint32_t dot_colour(const TabCopy& tab, const ThemePalette& p) {
  if (tab.running) return p.success;
  if (tab.last_success == false) return p.danger;
  return p.text_muted;
}

// A title that is empty or all white space would leave nothing to read on the tab, so the id names
// it: tab 3 becomes "Terminal 3".
std::string caption(const TabCopy& tab) {
  if (trim_white_space(tab.title).empty()) return "Terminal " + std::to_string(tab.id);
  return tab.title;
}

// The index picks both the element id and the action: 0 is the terminal, 1 the problems. The
// bottom border is present in either state and takes the panel's own colour when inactive, so
// switching tabs does not change the layout.
AnyElement tab_button(const ThemePalette& p, const WeakEntity<ExecutionView>& view,
                      std::string label, bool active, int index) {
  return div()
      .id(index == 0 ? "panel-tab-terminal" : "panel-tab-problems")
      .h(px(30))
      .flex()
      .items_center()
      .p_x(rems(0.75))
      .border_b(2)
      .border_color(rgb(active ? p.accent : p.bg_panel))
      .bg(rgb(p.bg_panel))
      .text_color(rgb(active ? p.text : p.text_secondary))
      .cursor_pointer()
      .hover([&](HoverStyle& h) {
        h.background = rgb(p.bg_selected);
        h.border_color = rgb(active ? p.accent : p.border_strong);
        h.text_color = rgb(p.text);
      })
      .on_mouse_down(
          MouseButton::Left,
          view_press(view, [index](ExecutionView& v) { v.select_panel_tab(index == 1); }))
      .child(std::move(label));
}

}  // namespace

namespace {

// Holds the palette by reference, so it must not outlive the frame's palette variable. Callbacks
// that run after drawing capture the weak view or a copy of the palette, not this struct.
struct FrameParts {
  const ThemePalette& palette;
  bool russian;
  WeakEntity<ExecutionView> view;
};

AnyElement tab_element(const FrameParts& f, const TabCopy& tab, bool active, bool closable,
                       std::optional<std::uint64_t> renaming,
                       const Entity<TextInput>& rename_input) {
  const ThemePalette& p = f.palette;
  // The callbacks below keep the id and not the tab, because the TabCopy belongs to this one
  // drawing.
  const std::uint64_t id = tab.id;
  Listener<MouseDownEvent> select = [view = f.view, id](const MouseDownEvent& e, Window& window,
                                                        App& app) {
    view.update(app, [&](ExecutionView& v, Context<ExecutionView>& cx) {
      v.select_terminal_tab(id);
      // The tab is selected on every press, so by the second press of a double click it is already
      // the active one when renaming starts.
      if (e.click_count == 2) v.start_renaming(id, window, cx);
      cx.notify();
    });
  };
  Div selector = div()
                     .id("tab-select-" + std::to_string(id))
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.25))
                     .cursor_pointer()
                     .on_mouse_down(MouseButton::Left, std::move(select))
                     .child(div()
                                .id("tab-dot-" + std::to_string(id))
                                .w(px(6))
                                .h(px(6))
                                .rounded(9999)
                                .bg(rgb(dot_colour(tab, p))));
  // An empty `renaming` equals no id. There is one rename input for the whole strip, so it stands
  // in for the caption of the one tab being renamed.
  if (renaming == id) {
    selector.child(div().id("tab-rename").min_w(px(120)).max_w(px(180)).child(rename_input));
  } else {
    selector.child(div().truncate().max_w(px(160)).text_size(px(11)).child(caption(tab)));
  }
  // When the tab may not be closed, an empty element takes the button's place, so the tab is built
  // the same way in both cases.
  AnyElement close =
      closable
          ? tool_icon_button(
                p, IconButton{.icon = "icons/close.svg",
                              .icon_size = 10,
                              .icon_colour = p.text_muted,
                              .hover = {p.danger_soft, p.danger, p.danger},
                              .action = view_press(
                                  f.view, [id](ExecutionView& v) { v.close_terminal_tab(id); }),
                              .size = 18,
                              .id = "tab-close-" + std::to_string(id)})
          : AnyElement(div());
  return div()
      .id("terminal-tab-" + std::to_string(id))
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.25))
      .h(px(30))
      .p_x(rems(0.375))
      .border_b(2)
      .border_color(rgb(active ? p.accent : p.bg_panel))
      .bg(rgb(p.bg_panel))
      .text_color(rgb(active ? p.text : p.text_secondary))
      .hover([&](HoverStyle& h) {
        h.background = rgb(p.bg_selected);
        h.border_color = rgb(active ? p.accent : p.border_strong);
        h.text_color = rgb(p.text);
      })
      .child(std::move(selector))
      .child(std::move(close));
}

// A null `active` is allowed: the status reads as ready, and stop and clear are disabled while the
// button for a new tab still works.
AnyElement terminal_tools(const FrameParts& f, const TabCopy* active) {
  const ThemePalette& p = f.palette;
  const RunStatus status = run_status(active, p, f.russian);
  // Both tests check the pointer first. Stop needs a run in progress, and clear needs at least one
  // line.
  const bool can_stop = active && active->running;
  const bool can_clear = active && active->line_count > 0;
  return centred_row(0.25)
      .child(div()
                 .id("terminal-status")
                 .truncate()
                 .text_size(px(10))
                 .text_color(rgb(status.colour))
                 .child(status.line))
      .child(tool_icon_button(
          p,
          IconButton{.icon = "icons/plus.svg",
                     .icon_colour = p.text,
                     .hover = {p.bg_selected, p.border_strong, p.text},
                     .action = view_press(f.view, [](ExecutionView& v) { v.new_terminal_tab(); }),
                     .id = "terminal-new"}))
      .child(tool_icon_button(
          p, IconButton{.icon = "icons/stop.svg",
                        .icon_size = 12,
                        .enabled = can_stop,
                        .icon_colour = p.text_muted,
                        .hover = {p.danger_soft, p.danger, p.danger},
                        .action = view_press(f.view, [](ExecutionView& v) { v.stop_execution(); }),
                        .id = "terminal-stop"}))
      .child(tool_icon_button(
          p, IconButton{
                 .icon = "icons/clear.svg",
                 .enabled = can_clear,
                 .icon_colour = can_clear ? p.text : p.text_muted,
                 .hover = {p.bg_selected, p.border_strong, p.text},
                 .action = view_press(f.view, [](ExecutionView& v) { v.clear_terminal_output(); }),
                 .id = "terminal-clear"}));
}

// An output line that does not wrap: 12 px text at the window's line height, 2 px above and below.
constexpr float kOutputRowHeight = 12 * 1.3f + 4;

// A row of the tab's output, read from the state when it comes into view; the row after the last
// line is the command line (`input_row`), when there is one.
RenderItem output_row(std::weak_ptr<AppState> state, std::uint64_t tab_id, std::size_t lines,
                      ThemePalette p, std::function<AnyElement()> input_row) {
  // The list keeps this function and calls it as rows come into view, possibly after the frame's
  // locals are gone. So it owns copies of its values and holds the state weakly, which also keeps
  // the list from extending the state's life.
  return [state = std::move(state), tab_id, lines, p, input_row = std::move(input_row)](
             std::size_t index, Window&, App&) -> AnyElement {
    // `lines` is the count at drawing time. With 40 lines, indexes 0 to 39 are output and 40 is
    // the command line.
    if (index >= lines) return input_row ? input_row() : AnyElement();
    std::optional<TerminalLine> line;
    if (auto s = state.lock()) {
      auto tabs = s->terminal_tabs.read();
      // Looks the tab up by id, since tabs may have been closed or added after the count was
      // taken.
      for (const TerminalTab& tab : tabs->tabs) {
        if (tab.id != tab_id) continue;
        // The output may have become shorter since then, so the index is checked against the
        // present size. The line is copied, which lets the read access end before the element is
        // built.
        if (index < tab.lines.size()) line = tab.lines[index];
        break;
      }
    }
    // A state, tab or line that is gone draws as an empty row. Below, an empty line is drawn as
    // one space so that it still has text to give the row its height.
    if (!line) return div();
    // A line longer than the panel wraps: the output scrolls only down, and every character of a
    // line stays in view. A line without a break point (a hash, base64) is cut between
    // characters at the panel's width, as a terminal wraps it: in a column the text takes the
    // row's width, not the width of its longest word.
    return div()
        .flex_col()
        .min_w(px(0))
        .p_x(rems(0.75))
        .p_y(rems(0.125))
        .text_color(rgb(line->stream != 0 ? p.danger : p.text))
        .child(line->text.empty() ? std::string(" ") : std::move(line->text));
  };
}

// A problem's row: its location line and its message line, 8 px above and below.
constexpr float kProblemRowHeight = 2 * 13 * 1.3f + 16 + 1;

// Two rows of tabs (30 px each) and the gap between them.
constexpr float kTabStripMaxHeight = 2 * 30 + 4;

// The terminal view: the tab strip with the run status and tools, then the output and the command
// line.
AnyElement terminal_view(const FrameParts& f, const TabsCopy& tabs,
                         std::optional<std::uint64_t> renaming,
                         const Entity<TextInput>& rename_input,
                         const Entity<TextInput>& terminal_input, const FocusHandle& input_focus,
                         const ListState& rows, const ScrollHandle& strip_scroll,
                         const std::shared_ptr<AppState>& state) {
  const ThemePalette& p = f.palette;
  // Points into `tabs`, which the caller keeps unchanged for the whole drawing.
  const TabCopy* active = tabs.active ? &tabs.tabs[*tabs.active] : nullptr;
  const bool running = active && active->running;
  // At most two rows of tabs; the others scroll in the strip (the wheel over it), so the output
  // and the command line keep their room and "+" stays beside it.
  Div strip = div()
                  .id("terminal-strip")
                  .flex()
                  .flex_row()
                  .flex_wrap()
                  .items_center()
                  .gap(rems(0.25))
                  .flex_1()
                  .min_w(px(0))
                  .max_h(px(kTabStripMaxHeight))
                  .overflow_y_scroll()
                  .track_scroll(strip_scroll);
  // A tab is closable only when there are at least two, so the last one has no close button. The
  // strip's height limit is 2 * 30 + 4 = 64 px.
  for (std::size_t i = 0; i < tabs.tabs.size(); ++i) {
    strip.child(tab_element(f, tabs.tabs[i], tabs.active == i, tabs.tabs.size() >= 2, renaming,
                            rename_input));
  }
  Div bar = panel_bar(p, "terminal-bar", 0.25)
                .justify_between()
                .child(centred_row(0.25).flex_1().min_w(px(0)).child(std::move(strip)))
                .child(terminal_tools(f, active));

  // The prompt's folder comes from the active tab's run, then from the workspace root, and at last
  // from a fixed text, so the prompt is not left bare when neither is known.
  std::string folder;
  if (active && active->run_cwd) {
    folder = *active->run_cwd;
  } else if (auto root = workspace_root_text(*state)) {
    folder = std::move(*root);
  } else {
    folder = std::string(execution_text(ExecutionText::ProjectRoot, f.russian));
  }
  std::function<AnyElement()> input_row;
  // While a command runs there is no command line. This must match the row count set in render,
  // which adds the extra row under the same condition; otherwise the list would ask for a row that
  // has nothing to draw.
  if (!running) {
    // Captures a copy of the palette and owns the folder text, because the list may call it after
    // this function has returned and more than once.
    input_row = [p, folder = std::move(folder), terminal_input]() -> AnyElement {
      return div()
          .id("terminal-input-row")
          .flex()
          .flex_row()
          .items_center()
          .gap(rems(0.5))
          .p_y(rems(0.25))
          .p_x(rems(0.75))
          .child(div().id("terminal-prompt").text_color(rgb(p.text)).child(folder + "$"))
          .child(div()
                     .id("terminal-input")
                     .flex_col()
                     .flex_1()
                     .min_w(px(0))
                     .text_color(rgb(p.text))
                     .child(terminal_input));
    };
  }
  // Without an active tab the id and the count are both 0, so the first index is already past the
  // output and the command line is the one row.
  Div output = list("execution-terminal", rows,
                    output_row(state, active ? active->id : 0, active ? active->line_count : 0, p,
                               std::move(input_row)))
                   .flex_1()
                   .min_h(px(0))
                   // A press anywhere on the output (a line, the input row, the space below it)
                   // gives the command input the keys, which must never go on to the editor.
                   .track_focus(input_focus)
                   .font_family("Menlo")
                   .text_size(px(12))
                   .text_color(rgb(p.text))
                   .bg(rgb(p.bg_inset));
  return div()
      .id("terminal-view")
      .flex_col()
      .flex_1()
      .min_h(px(0))
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_inset))
      .child(std::move(bar))
      .child(std::move(output));
}

}  // namespace

// Takes its snapshots first, then brings the remembered view state up to date (rename, row counts,
// scrolling, focus), and builds the elements last. That order matters: the lists have to know
// their new row counts before they are scrolled or drawn.
AnyElement ExecutionView::render(Window& window, Context<ExecutionView>& cx) {
  const ThemePalette& p = theme_palette(*state_->theme_mode.read());
  const bool russian = ui_locale_is_russian(*state_);
  const TabsCopy tabs = copy_tabs(*state_);
  const TabCopy* active = tabs.active ? &tabs.tabs[*tabs.active] : nullptr;
  const ProblemsCopy problems = copy_problems(*state_);
  const FrameParts f{p, russian, cx.weak_entity()};

  // A tab can go away while its name is being edited; the rename ends here, before the strip is
  // built, so no later frame refers to the missing tab.
  if (renaming_tab_ && std::none_of(tabs.tabs.begin(), tabs.tabs.end(),
                                    [&](const TabCopy& t) { return t.id == *renaming_tab_; })) {
    renaming_tab_.reset();
  }

  // Follow new output, another active tab and the end of the active tab's run.
  const std::optional<std::uint64_t> active_id =
      active ? std::optional<std::uint64_t>(active->id) : std::nullopt;
  const std::uint64_t appended = active ? active->appended : 0;
  const bool running = active && active->running;
  // The rows: every line and the command line after them while nothing runs.
  const std::size_t lines = active ? active->line_count : 0;
  // Everything the number or content of the rows depends on. An unrelated redraw gives the same
  // tuple and leaves the list's state alone.
  const auto counted = std::tuple{active_id, appended, lines, running};
  if (counted != counted_rows_) {
    counted_rows_ = counted;
    // 40 lines give 41 rows when idle and 40 while running; no tab gives 1. The estimate set below
    // is 12 * 1.3 + 4 = 19.6 px for a row that does not wrap.
    terminal_rows_.reset(lines + (running ? 0 : 1));
    // Most lines take one row of the output's text: the rows out of view count as such.
    terminal_rows_.set_row_estimate(kOutputRowHeight);
  }
  // The end of a run counts as a reason to scroll because the command line then appears as a new
  // last row. If none of the three holds, the position is left alone, so a reader who scrolled up
  // stays there. This comes after the reset above, so the bottom is that of the new rows.
  if (active_id != followed_tab_ || appended != followed_line_count_ ||
      (followed_running_ && !running)) {
    followed_tab_ = active_id;
    followed_line_count_ = appended;
    terminal_rows_.scroll_handle().scroll_to_bottom();
  }
  // Updated after the test above, which needs the value of the previous frame to see a run end.
  followed_running_ = running;
  // Brings the active tab into view once per change; doing it in every frame would pull the strip
  // back while the user scrolls it.
  if (active_id != strip_shows_tab_) {
    strip_shows_tab_ = active_id;
    if (tabs.active) tab_strip_scroll_.scroll_to_item(*tabs.active, ScrollStrategy::Nearest);
  }

  // Waits for the remembered tab to finish, to close or to stop being the active one, then gives
  // the command input the keys. Clearing the request first makes this happen once, so later frames
  // do not take the focus from elsewhere.
  if (refocus_after_run_ && (!active || active->id != *refocus_after_run_ || !active->running)) {
    refocus_after_run_.reset();
    terminal_input_.read(cx.app()).focus_handle().focus(window);
  }

  // The problems caption is joined from a prefix, the total and a closing parenthesis, so the
  // prefix text has to bring the opening one.
  Div header =
      panel_bar(p, "execution-header", 0.375)
          .child(centred_row(0.5)
                     .child(tab_button(
                         p, f.view, std::string(execution_text(ExecutionText::Terminal, russian)),
                         !problems.show_problems, 0))
                     .child(tab_button(
                         p, f.view,
                         std::string(execution_text(ExecutionText::ProblemsPrefix, russian)) +
                             std::to_string(problems.total) + ")",
                         problems.show_problems, 1)));

  AnyElement body_view;
  // The problem rows are brought up to date only while they are shown. Changes made meanwhile are
  // not lost: the remembered tuple is then out of date, and the list is reset on the next showing.
  if (problems.show_problems) {
    const auto counted = std::tuple{problems.revision, problems.total, problems.summary};
    if (counted != counted_problems_) {
      counted_problems_ = counted;
      // One row per problem. The estimate below is 2 * 13 * 1.3 + 16 + 1 = 50.8 px for two text
      // lines, the space around them and one pixel more.
      problems_rows_.reset(problems.total);
      // A row holds a location line and a message line.
      problems_rows_.set_row_estimate(kProblemRowHeight);
    }
    body_view = problems_view(problems, p, russian, f.view, problems_rows_, state_);
  } else {
    // Hands over the command input's focus handle as well, so that a press on the output area
    // focuses the input.
    body_view = terminal_view(f, tabs, renaming_tab_, rename_input_, terminal_input_,
                              terminal_input_.read(cx.app()).focus_handle(), terminal_rows_,
                              tab_strip_scroll_, state_);
  }

  return div()
      .id("execution-panel")
      .flex_col()
      .size_full()
      .bg(rgb(p.bg_sidebar))
      .child(std::move(header))
      .child(div()
                 .id("execution-body")
                 .flex_col()
                 .flex_1()
                 .min_h(px(0))
                 .p(rems(0.5))
                 .gap(rems(0.5))
                 .child(std::move(body_view)));
}

}  // namespace vy::app
