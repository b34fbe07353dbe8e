#pragma once
// Cargo as the diagnostics command of a Rust workspace, and its JSON message lines read into
// problems.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "app/state/diagnostics/problem.h"
#include "core/execution/execution_context.h"

namespace vy::app {

inline constexpr std::string_view kCargoCheckSource = "cargo-check";

// "cargo check --message-format=json --all-targets" in the root when the root holds a regular file
// (a link counts by its target) named Cargo.toml; nullopt otherwise, also when the root cannot be
// inspected.
std::optional<CommandSpec> diagnostics_command(const std::filesystem::path& root);

// Cargo's output read line by line as the run prints it, so that no problem is lost to the cap on
// the output a run keeps. Holds at most `limit` problems (the first printed) and counts the rest;
// the rules of each line are parse_cargo_diagnostics's.
class CargoProblemReader {
 public:
  // The bound on the problems list: a run that prints more says how many of how many it holds.
  static constexpr std::size_t kMaxProblems = 10'000;

  explicit CargoProblemReader(const std::filesystem::path& root, std::size_t limit = kMaxProblems);
  void read_line(std::string_view line);
  // The problems held, sorted stably by file, line and column.
  std::vector<Problem> take();
  // Every distinct problem read, held or not.
  std::size_t total() const { return total_; }

 private:
  using Key = std::tuple<std::string, std::uint32_t, std::uint32_t, std::optional<std::string>,
                         std::string>;
  std::filesystem::path canonical_;
  std::string root_text_;
  std::size_t limit_;
  std::vector<Problem> held_;
  std::set<Key> held_keys_;
  // The problems past the bound, only counted: their keys' hashes are enough for that.
  std::unordered_set<std::size_t> counted_;
  std::size_t total_ = 0;
};

// The problems of cargo's "compiler-message" lines, sorted stably by file, line and column. Lines
// that are not one well-formed message (other reasons, plain text, a malformed field) are skipped;
// a message without spans too. File names below the root (canonical when it can be resolved) come
// out relative with "/"; others stay as cargo wrote them, with "/". A problem that cargo reports
// more than once in a run (same file, position, code and message; --all-targets checks a file
// once per target) is kept once.
std::vector<Problem> parse_cargo_diagnostics(const std::filesystem::path& root,
                                             std::string_view output);

}  // namespace vy::app
