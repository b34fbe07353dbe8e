/*
 * Supplies the file set and the summary that accompany the problems list, and resets them together
 * with it.
 */
#include "app/state/problems_state.h"

#include "app/state/app_state.h"

namespace vy::app {

std::set<std::string> count_problem_files(const std::vector<Problem>& problems) {
  std::set<std::string> files;
  for (const Problem& problem : problems) files.insert(problem.file_path);
  return files;
}

void set_problems_summary(ProblemsState& problems, KeptText forms, bool russian) {
  // The text is picked before the move below, which leaves `forms` in an unspecified state.
  problems.summary = forms.in(russian);
  problems.summary_forms = std::move(forms);
}

void reset_diagnostics(AppState& state) {
  const bool russian = ui_locale_is_russian(state);
  auto problems = state.problems.write();
  problems->problems.clear();
  // Counted up, not zeroed, so a reader holding the old number sees a change.
  ++problems->revision;
  problems->files_with_problems.clear();
  problems->diagnostics_running = false;
  set_problems_summary(
      *problems, {std::string(kNoDiagnosticsCollected), std::string(kNoDiagnosticsCollectedRu)},
      russian);
  auto results = state.lsp_results.write();
  *results = LspResults{};
}

}  // namespace vy::app
