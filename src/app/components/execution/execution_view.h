#pragma once
// The execution panel at the bottom of the workspace window: the Terminal and Problems view tabs;
// the terminal tabs with their run status, tools, output (only the lines in view are built) and the
// command line with its history; the problems list of the diagnostics runs and language servers.
//
//   ui::Entity<ExecutionView> panel = ExecutionView::create(window, app, state);
//   div().h(px(240)).child(panel)
//
// Commands, tabs and problems live in the state (terminal_ops.h, diagnostics_ops.h); the view keeps
// only its inputs, the typed history, the rename in progress and its scroll positions. Controls act
// on the left press and redraw the panel at once. A double press on a tab's caption renames it. A
// press anywhere on the output (a line, the command line, the space below it) focuses the command
// input.
// The output follows new lines (counted as appended, so it keeps following at the line cap) and
// the end of the active tab's run, unless neither happened since the last drawing. The tab strip
// takes at most two rows whatever the number of tabs (the rest scroll in it), so the output, the
// command line and "+" keep their room.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/components/text_input/text_input.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class ExecutionView {
 public:
  static ui::Entity<ExecutionView> create(ui::Window& window, ui::App& app,
                                          std::shared_ptr<AppState> state);

  ui::AnyElement render(ui::Window& window, ui::Context<ExecutionView>& cx);

  // ---- Terminal input (Up -1, Down 1) ----
  void navigate_history(int direction, ui::Context<ExecutionView>& cx);
  void submit_command(std::string text, ui::Context<ExecutionView>& cx);
  void on_terminal_input_event(const TextInputEvent& event, ui::Context<ExecutionView>& cx);
  void on_rename_input_event(const TextInputEvent& event, ui::Context<ExecutionView>& cx);
  // Shows the rename input in place of the tab's caption and gives it the focus.
  void start_renaming(std::uint64_t tab_id, ui::Window& window, ui::Context<ExecutionView>& cx);

  // ---- Panel actions ----
  void select_panel_tab(bool problems);
  void select_terminal_tab(std::uint64_t tab_id);
  void close_terminal_tab(std::uint64_t tab_id);
  void new_terminal_tab();
  void clear_terminal_output();
  void stop_execution();
  void run_diagnostics();
  void clear_problems();
  // Opens the problem's file at its zero-based position; a path that is not inside the workspace
  // gives "Cannot resolve <path>".
  void open_problem(const std::string& path, std::uint32_t line, std::uint32_t column);

  const std::vector<std::string>& command_history() const { return command_history_; }
  std::optional<std::size_t> history_cursor() const { return history_cursor_; }
  std::optional<std::uint64_t> renaming_tab() const { return renaming_tab_; }
  const ui::Entity<TextInput>& terminal_input() const { return terminal_input_; }
  const ui::Entity<TextInput>& rename_input() const { return rename_input_; }
  const ui::ScrollHandle& terminal_scroll() const { return terminal_rows_.scroll_handle(); }
  const ui::ScrollHandle& problems_scroll() const { return problems_rows_.scroll_handle(); }
  const ui::ScrollHandle& tab_strip_scroll() const { return tab_strip_scroll_; }

 private:
  ExecutionView(std::shared_ptr<AppState> state, ui::Window& window,
                ui::Context<ExecutionView>& cx);

  std::shared_ptr<AppState> state_;
  ui::Entity<TextInput> terminal_input_;
  ui::Entity<TextInput> rename_input_;
  std::vector<std::string> command_history_;
  std::optional<std::size_t> history_cursor_;
  std::optional<std::uint64_t> renaming_tab_;
  // The output's rows: the active tab's lines, then the command line while no run is under way.
  // Long lines wrap, so the rows are of unequal height.
  ui::ListState terminal_rows_;
  // The problems' rows, counted again whenever the list changes (its revision, its size or the
  // summary).
  ui::ListState problems_rows_;
  std::optional<std::tuple<std::uint64_t, std::size_t, std::string>> counted_problems_;
  // The terminal tab strip wraps into at most two rows and scrolls beyond them; the active tab is
  // brought into view whenever another one becomes active.
  ui::ScrollHandle tab_strip_scroll_;
  std::optional<std::uint64_t> strip_shows_tab_;
  // What the output showed at the last drawing: the active tab, its appended-line count and
  // whether it was running.
  std::optional<std::uint64_t> followed_tab_;
  std::uint64_t followed_line_count_ = 0;
  bool followed_running_ = false;
  // What the rows stood for when they were last counted: any change measures them again.
  std::optional<std::tuple<std::optional<std::uint64_t>, std::uint64_t, std::size_t, bool>>
      counted_rows_;
  // The tab whose run the terminal input started: when that run is over, the input has the focus
  // again.
  std::optional<std::uint64_t> refocus_after_run_;
};

}  // namespace vy::app
