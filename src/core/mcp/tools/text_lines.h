#pragma once
// Reading an open text file line by line, so a range or a search never holds more than one line:
// a line ends at "\n" and a "\r" right before it is dropped; a last line without "\n" counts too,
// and text ending in "\n" has no empty line after it.

#include <cstddef>
#include <functional>
#include <string_view>

#include "core/support/result.h"

namespace vy {

inline constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// Calls `visit` with each line and its 0-based index, to the end of the file. A line that is not
// valid UTF-8 ends the reading with kNotUtf8; a read failure with the system's text. Gives the
// number of lines.
Result<std::size_t> read_text_lines(
    int fd, const std::function<void(std::size_t index, std::string_view line)>& visit);

}  // namespace vy
