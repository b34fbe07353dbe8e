#pragma once
// Where two texts differ: the bytes between their common beginning and their common end. A text
// reloaded after a change of a few lines is brought up to date by replacing only those bytes.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/support/gap_text.h"

namespace vy {

// Bytes [start, old_end) of the old text are bytes [start, new_end) of the new one; the bytes
// before `start` and after the two ends are the same in both.
struct TextDifference {
  std::size_t start = 0;
  std::size_t old_end = 0;
  std::size_t new_end = 0;

  friend bool operator==(const TextDifference&, const TextDifference&) = default;
};

// How many bytes `a` and `b` share at their start, and at their end (at most the shorter's size):
// compared a block at a time.
std::size_t shared_start_length(std::string_view a, std::string_view b);
std::size_t shared_end_length(std::string_view a, std::string_view b);

// None when the texts are the same. Reads each text once at most, a block at a time.
std::optional<TextDifference> difference_between(const GapText& old_text, const GapText& new_text);

}  // namespace vy
