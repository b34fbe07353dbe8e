#pragma once
// How long one parse may take. A grammar can loop on hostile input (some inputs keep the Rust
// grammar's error recovery busy for good), so every tree-sitter parse runs against a deadline and
// is cancelled when it passes; the file then counts as one that cannot be parsed.

#include <chrono>
#include <cstddef>

namespace vy {

using ParseClock = std::chrono::steady_clock;

// The moment a parse gives up; the default one never comes.
struct ParseDeadline {
  ParseClock::time_point at = ParseClock::time_point::max();

  bool unlimited() const { return at == ParseClock::time_point::max(); }
  bool passed() const { return !unlimited() && ParseClock::now() >= at; }
};

// `base` plus `per_100kb` for every 100 KB of text, pro rata.
struct ParseBudget {
  std::chrono::milliseconds base{1000};
  std::chrono::milliseconds per_100kb{1000};

  std::chrono::milliseconds for_size(size_t bytes) const {
    return base +
           std::chrono::milliseconds(per_100kb.count() * static_cast<long long>(bytes) / 100'000);
  }
  // The deadline of a parse of `bytes` starting now.
  ParseDeadline deadline_for(size_t bytes) const { return {ParseClock::now() + for_size(bytes)}; }
};

}  // namespace vy
