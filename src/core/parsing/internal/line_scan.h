#pragma once
// Helpers shared by the hand-written line scanners. Lines end at "\n", a "\r" right before it
// belongs to the terminator, and a final "\n" adds no empty line.

#include <cstddef>
#include <string_view>
#include <vector>

namespace vy {

std::vector<std::string_view> split_scanner_lines(std::string_view text);

// Byte offset of the first White_Space character or byte of `stops` at or after `from`; text.size()
// when there is none.
size_t find_white_space_or(std::string_view text, size_t from, std::string_view stops = {});

}  // namespace vy
