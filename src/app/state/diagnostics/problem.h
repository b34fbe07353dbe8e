#pragma once
// One entry of the problems list: a compiler message of a diagnostics run or a diagnostic that a
// language server published.

#include <cstdint>
#include <optional>
#include <string>

namespace vy::app {

enum class ProblemSeverity : std::uint8_t { Error, Warning, Info };

struct Problem {
  std::string file_path;  // workspace-relative with "/" (absolute when outside the workspace)
  std::string source;     // "cargo-check", or "lsp:" and the language id
  std::string message;
  std::optional<std::string> code;
  std::uint32_t line = 0;    // zero-based
  std::uint32_t column = 0;  // zero-based, in the reporter's units
  ProblemSeverity severity = ProblemSeverity::Error;
  friend bool operator==(const Problem&, const Problem&) = default;
};

}  // namespace vy::app
