#include "app/state/problems_state.h"

#include "app/state/app_state.h"

namespace vy::app {

std::set<std::string> count_problem_files(const std::vector<Problem>& problems) {
  std::set<std::string> files;
  for (const Problem& problem : problems) files.insert(problem.file_path);
  return files;
}

void reset_diagnostics(AppState& state) {
  auto problems = state.problems.write();
  problems->problems.clear();
  problems->files_with_problems.clear();
  problems->diagnostics_running = false;
  problems->summary = localized(state, kNoDiagnosticsCollected, "Диагностика ещё не собиралась");
  auto results = state.lsp_results.write();
  *results = LspResults{};
}

}  // namespace vy::app
