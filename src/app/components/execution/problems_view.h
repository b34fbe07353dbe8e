#pragma once
// The body of the execution panel's Problems view tab: the last run's outcome, the run and clear
// tools, and the first problems as rows that open their location.

#include <cstddef>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/state/pending_types.h"
#include "ui/ui.h"

namespace vy::app {

class ExecutionView;

// What one drawing copies of the problems member.
struct ProblemsCopy {
  std::vector<Problem> first;  // at most the rows drawn
  std::size_t total = 0;
  std::string summary;
  bool diagnostics_running = false;
  bool show_problems = false;
};

// "src/main.rs:3:5" for a problem stored at line 2, column 4.
std::string problem_location(const Problem& problem);
// "error [E0308] cargo-check", or "warning cargo-check" without a code.
std::string problem_kind_line(const Problem& problem);
// The message up to its first line feed, without a carriage return before it.
std::string problem_first_line(const std::string& message);

ui::AnyElement problems_view(const ProblemsCopy& problems, const ThemePalette& palette,
                             bool russian, const ui::WeakEntity<ExecutionView>& view,
                             const ui::ScrollHandle& scroll);

}  // namespace vy::app
