/*
 * Draws the problems view: a toolbar with the summary and two buttons, above either a note or the
 * list of problems. The toolbar and the choice between note and list come from the ProblemsCopy
 * passed in, while the rows read the shared state when they are built. Presses go back to the
 * ExecutionView through view_press, which runs the diagnostics, clears the list or opens a
 * problem's file. The string helpers turn one Problem into the three texts of its row.
 */
#include "app/components/execution/problems_view.h"

#include <optional>
#include <utility>

#include "app/components/execution/execution_panel_texts.h"
#include "app/components/execution/execution_view.h"
#include "app/components/execution/panel_elements.h"
#include "core/support/unicode.h"

namespace vy::app {

using namespace ui;

namespace {

// Error leaves the switch and shares the final return, so a value outside the enumerators also
// reads as "error". With no default label, compilers can warn when a new severity isn't handled.
const char* severity_word(ProblemSeverity severity) {
  switch (severity) {
    case ProblemSeverity::Warning:
      return "warning";
    case ProblemSeverity::Info:
      return "info";
    case ProblemSeverity::Error:
      break;
  }
  return "error";
}

// Follows the same fallback as severity_word, so the word and the colour agree.
std::uint32_t severity_colour(ProblemSeverity severity, const ThemePalette& p) {
  switch (severity) {
    case ProblemSeverity::Warning:
      return p.warning;
    case ProblemSeverity::Info:
      return p.accent;
    case ProblemSeverity::Error:
      break;
  }
  return p.danger;
}

// The listener captures its own copies of the path, line and column, because `problem` is a local
// of the row builder and is gone by the time of a press. It passes on the zero-based position;
// only the displayed text counts from one.
AnyElement problem_row(const Problem& problem, std::size_t index, const ThemePalette& p,
                       const WeakEntity<ExecutionView>& view) {
  return div()
      .id("problem-" + std::to_string(index))
      .flex()
      .flex_col()  // the location line, then the message below it
      .p_x(rems(0.75))
      .p_y(rems(0.5))
      .border_b(1)
      .border_color(rgb(p.border_strong))
      .hover([&](HoverStyle& h) { h.background = rgb(p.bg_selected); })
      .cursor_pointer()
      .on_mouse_down(
          MouseButton::Left,
          view_press(view, [path = problem.file_path, line = problem.line, column = problem.column](
                               ExecutionView& v) { v.open_problem(path, line, column); }))
      .child(div()
                 .flex()
                 .flex_row()
                 .justify_between()
                 .gap(rems(0.5))
                 .child(div()
                            .text_color(rgb(severity_colour(problem.severity, p)))
                            .child(problem_location(problem)))
                 .child(div()
                            .text_size(px(10))
                            .text_color(rgb(p.text_secondary))
                            .child(problem_kind_line(problem))))
      .child(div()
                 .p_t(rems(0.125))
                 .text_color(rgb(p.text))
                 .child(problem_first_line(problem.message)));
}

}  // namespace

std::string problem_location(const Problem& problem) {
  return problem.file_path + ":" + std::to_string(std::uint64_t{problem.line} + 1) + ":" +
         std::to_string(std::uint64_t{problem.column} + 1);
}

// A warning with code "E12" from source "lint" gives "warning [E12] lint"; without a code it is
// "warning lint".
std::string problem_kind_line(const Problem& problem) {
  std::string line = severity_word(problem.severity);
  if (problem.code) line += " [" + *problem.code + "]";
  return line + " " + problem.source;
}

// Cuts at the first line feed and drops a carriage return just before it, so "abc\r\ndef" gives
// "abc". A message that starts with a line feed gives an empty string, and the `end > 0` test
// stops that case from reading before the start.
std::string problem_first_line(const std::string& message) {
  const std::size_t feed = message.find('\n');
  if (feed == std::string::npos) return message;
  std::size_t end = feed;
  if (end > 0 && message[end - 1] == '\r') --end;
  return message.substr(0, end);
}

AnyElement problems_view(const ProblemsCopy& problems, const ThemePalette& p, bool russian,
                         const WeakEntity<ExecutionView>& view, const ListState& rows,
                         const std::weak_ptr<AppState>& state) {
  // The two tests differ on purpose-built inputs: a summary of spaces alone counts as no summary
  // for the toolbar text, yet still leaves the clear button enabled.
  const bool has_summary = !trim_white_space(problems.summary).empty();
  const bool can_clear = problems.total > 0 || !problems.summary.empty();
  // Refresh is disabled while diagnostics are running, so this button can't ask for a second run
  // in the meantime.
  Div tools =
      centred_row(0.25)
          .child(tool_icon_button(
              p,
              IconButton{.icon = "icons/refresh.svg",
                         .enabled = !problems.diagnostics_running,
                         .icon_colour = problems.diagnostics_running ? p.text_muted : p.accent,
                         .hover = {p.accent_soft, p.accent, p.accent},
                         .action = view_press(view, [](ExecutionView& v) { v.run_diagnostics(); }),
                         .id = "problems-refresh"}))
          .child(tool_icon_button(
              p,
              IconButton{.icon = "icons/clear.svg",
                         .enabled = can_clear,
                         .icon_colour = can_clear ? p.text : p.text_muted,
                         .hover = {p.bg_selected, p.border_strong, p.text},
                         .action = view_press(view, [](ExecutionView& v) { v.clear_problems(); }),
                         .id = "problems-clear"}));
  Div toolbar =
      div()
          .flex()
          .flex_row()
          .items_center()
          .justify_between()
          .gap(rems(0.5))
          .child(div()
                     .id("problems-summary")
                     .text_size(px(11))
                     .text_color(rgb(p.text_secondary))
                     .child(has_summary
                                ? problems.summary
                                : std::string(execution_text(ExecutionText::NoProblems, russian))))
          .child(std::move(tools));
  // With no problems, a plain scrolling box shows the summary as a note, which may be empty.
  // Otherwise the list takes its place, and both get the same frame at the end.
  Div list_box;
  if (problems.total == 0) {
    list_box = div().id("execution-problems").flex_col().overflow_y_scroll();
    list_box.child(div()
                       .id("problems-note")
                       .p(rems(0.75))
                       .text_color(rgb(p.text_secondary))
                       .child(problems.summary));
  } else {
    // Every problem has its row, the last of thousands too; only the rows in view are built.
    RenderItem row = [state, p, view](std::size_t index, Window&, App&) -> AnyElement {
      // The row is built later than this function runs, so the lambda owns its palette and view
      // handle and holds the state weakly. The problem is copied out because `all` ends with the
      // inner block.
      std::optional<Problem> problem;
      if (auto s = state.lock()) {
        auto all = s->problems.read();
        if (index < all->problems.size()) problem = all->problems[index];
      }
      // The list may have shrunk since the rows were counted, or the state may be gone; an empty
      // element then stands in for the row.
      if (!problem) return div();
      return problem_row(*problem, index, p, view);
    };
    list_box = list("execution-problems", rows, std::move(row));
  }
  // A zero minimum height lets the view and its list box shrink below the height of their content,
  // so long lists scroll inside the box instead of pushing the panel taller.
  return div()
      .id("problems-view")
      .flex_col()
      .gap(rems(0.5))
      .flex_1()
      .min_h(px(0))
      .child(std::move(toolbar))
      .child(std::move(list_box)
                 .flex_1()
                 .min_h(px(0))
                 .bg(rgb(p.bg_inset))
                 .border(1)
                 .border_color(rgb(p.border))
                 .rounded(8));
}

}  // namespace vy::app
