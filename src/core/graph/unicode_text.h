#pragma once
// Text helpers of the graph beyond core/support/unicode.h: White_Space splitting, code points, and
// reading a file as UTF-8.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/result.h"

namespace vy::graph_text {

// Code points of the text; an invalid subpart becomes U+FFFD.
std::vector<char32_t> code_points(std::string_view text);
// Pieces between runs of Unicode White_Space; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view text);
// The whole file as text; the error is the system's message, or a note that the bytes are not
// UTF-8.
Result<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace vy::graph_text
