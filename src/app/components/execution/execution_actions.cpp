// What the execution panel's buttons, tabs and problem rows do.

#include <algorithm>

#include "app/components/execution/execution_panel_texts.h"
#include "app/components/execution/execution_view.h"
#include "app/state/diagnostics_ops.h"
#include "app/state/document_ops.h"
#include "app/state/terminal_ops.h"
#include "app/state/workspace_files.h"

namespace vy::app {

void ExecutionView::select_panel_tab(bool problems) {
  state_->problems.write()->show_problems = problems;
}

void ExecutionView::select_terminal_tab(std::uint64_t tab_id) {
  // An id that matches no tab leaves the active tab as it was and raises no revision.
  bool found = false;
  {
    // The inner block ends the write access to the tabs before raise_ui_revision is given the
    // state.
    auto tabs = state_->terminal_tabs.write();
    found = std::any_of(tabs->tabs.begin(), tabs->tabs.end(),
                        [&](const TerminalTab& tab) { return tab.id == tab_id; });
    if (found) tabs->active_tab_id = tab_id;
  }
  if (found) raise_ui_revision(*state_);
}

void ExecutionView::close_terminal_tab(std::uint64_t tab_id) {
  // The app:: prefix selects the free function; the bare name would find this member first. The
  // methods below that share a name with an operation do the same.
  app::close_terminal_tab(*state_, tab_id);
}

void ExecutionView::new_terminal_tab() {
  (void)app::new_terminal_tab(*state_);
}

void ExecutionView::clear_terminal_output() {
  app::clear_terminal_output(*state_);
  set_status(*state_, execution_text(ExecutionText::OutputCleared, ui_locale_is_russian(*state_)));
}

void ExecutionView::stop_execution() {
  app::stop_execution(*state_);
}

void ExecutionView::run_diagnostics() {
  start_workspace_diagnostics(state_);
}

void ExecutionView::clear_problems() {
  app::clear_problems(*state_);
  set_status(*state_,
             execution_text(ExecutionText::ProblemsListCleared, ui_locale_is_russian(*state_)));
}

void ExecutionView::open_problem(const std::string& path, std::uint32_t line,
                                 std::uint32_t column) {
  // Copies the root, so the read access ends with this statement and is not held while the status
  // is set or the file is opened.
  std::optional<std::filesystem::path> root = state_->workspace.read()->workspace_root;
  // A problem's path must resolve within the workspace root before anything is opened. Without a
  // root, or with a path that does not resolve there, the status shows the path and the editor
  // stays as it is.
  if (!root || !confined_workspace_path(*root, path)) {
    set_status_string(*state_, std::string(execution_text(ExecutionText::CannotResolve,
                                                          ui_locale_is_russian(*state_))) +
                                   path);
    return;
  }
  open_file_at(state_, path, line, column);
}

}  // namespace vy::app
