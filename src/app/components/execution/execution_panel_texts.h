#pragma once
// The execution panel's texts: English and Russian pairs, the Russian one used when the UI locale
// is exactly "ru-RU".

#include <cstdint>
#include <span>
#include <string_view>

#include "core/support/text_table.h"

namespace vy::app {

enum class ExecutionText : std::uint8_t {
  Terminal,
  ProblemsPrefix,
  TerminalReady,
  ProjectRoot,
  Running,
  Done,
  Failed,
  Idle,
  OutputCleared,
  ProblemsListCleared,
  NoProblems,
  RenamePlaceholder,
  CannotResolve,
};

using ExecutionTextRow = TextRow<ExecutionText>;

// Every row, in the order of ExecutionText.
std::span<const ExecutionTextRow> execution_text_table();

std::string_view execution_text(ExecutionText id, bool russian);

}  // namespace vy::app
