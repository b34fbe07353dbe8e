#pragma once
// The body of the execution panel's Problems view tab: the last run's outcome, the run and clear
// tools, and every problem as a row that opens its location (only the rows in view are built).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/state/app_state.h"
#include "app/state/pending_types.h"
#include "ui/ui.h"

namespace vy::app {

class ExecutionView;

// What one drawing copies of the problems member.
struct ProblemsCopy {
  std::uint64_t revision = 0;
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

// `rows` counts the problems; each row reads its problem from the state when it comes into view.
ui::AnyElement problems_view(const ProblemsCopy& problems, const ThemePalette& palette,
                             bool russian, const ui::WeakEntity<ExecutionView>& view,
                             const ui::ListState& rows, const std::weak_ptr<AppState>& state);

}  // namespace vy::app
