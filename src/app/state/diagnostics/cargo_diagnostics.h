#pragma once
// Cargo as the diagnostics command of a Rust workspace, and its JSON message lines read into
// problems.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "app/state/diagnostics/problem.h"
#include "core/execution/execution_context.h"

namespace vy::app {

inline constexpr std::string_view kCargoCheckSource = "cargo-check";

// "cargo check --message-format=json --all-targets" in the root when the root holds a regular file
// (a link counts by its target) named Cargo.toml; nullopt otherwise, also when the root cannot be
// inspected.
std::optional<CommandSpec> diagnostics_command(const std::filesystem::path& root);

// The problems of cargo's "compiler-message" lines, sorted stably by file, line and column. Lines
// that are not one well-formed message (other reasons, plain text, a malformed field) are skipped;
// a message without spans too. File names below the root (canonical when it can be resolved) come
// out relative with "/"; others stay as cargo wrote them, with "/". A problem that cargo reports
// more than once in a run (same file, position, code and message; --all-targets checks a file
// once per target) is kept once.
std::vector<Problem> parse_cargo_diagnostics(const std::filesystem::path& root,
                                             std::string_view output);

}  // namespace vy::app
