#pragma once
// The texts that close an assistant run: its usage note, character counts, Russian plurals and
// the user-facing text of a run's error. `russian` picks the language at the moment a text is
// built.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vy::app {

// What the usage note of a run reports.
struct RunUsage {
  std::optional<std::chrono::steady_clock::time_point> started_at;
  std::uint64_t prompt_chars = 0;
  std::uint64_t output_chars = 0;
};

// "MM:SS" with at least two digits each; minutes are not wrapped into hours.
std::string format_run_clock(std::uint64_t seconds);

std::string format_char_count(std::uint64_t count, bool russian);

// "{n} {form}" with the Russian noun form the count takes.
std::string russian_plural(std::uint64_t count, std::string_view one, std::string_view few,
                           std::string_view many);

// "{label} in {clock}. Input: ... Output: ..."; the elapsed time counts from `started_at` to `now`
// (0 without a start).
std::string format_run_usage_note(std::string_view label, const RunUsage& usage,
                                  std::chrono::steady_clock::time_point now, bool russian);

// The explanation of a known gateway or run-limit failure; any other message unchanged.
std::string friendly_run_error(std::string_view message, bool russian);

}  // namespace vy::app
