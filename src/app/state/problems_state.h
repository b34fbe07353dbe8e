#pragma once
// The problems list of the execution panel (member problems of the application state).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/state/kept_text.h"
#include "app/state/pending_types.h"

namespace vy::app {

struct AppState;

inline constexpr std::string_view kNoDiagnosticsCollected = "No diagnostics collected";
inline constexpr std::string_view kNoDiagnosticsCollectedRu = "Диагностика ещё не собиралась";

struct ProblemsState {
  std::vector<Problem> problems;
  // Raised by every writer of `problems`, so the panel knows its rows changed without comparing
  // them.
  std::uint64_t revision = 0;
  std::string summary{kNoDiagnosticsCollected};
  // Both forms of the summary, when its writer had them (set_problems_summary).
  std::optional<KeptText> summary_forms{
      KeptText{std::string(kNoDiagnosticsCollected), std::string(kNoDiagnosticsCollectedRu)}};
  std::set<std::string> files_with_problems;  // byte-wise order
  bool diagnostics_running = false;
  bool show_problems = false;  // the execution panel shows Problems (true) or the terminal
  friend bool operator==(const ProblemsState&, const ProblemsState&) = default;
};

// The summary in the language of `russian`, both forms kept for a language switch.
void set_problems_summary(ProblemsState& problems, KeptText forms, bool russian);

// The distinct file paths of the problems, in byte-wise order.
std::set<std::string> count_problem_files(const std::vector<Problem>& problems);

// Empties the problems and the language-server results when a workspace is opened or closed
// (problems is locked before lsp_results). Does not raise the UI revision.
void reset_diagnostics(AppState& state);

}  // namespace vy::app
