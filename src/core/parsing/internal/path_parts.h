#pragma once
// File-name and extension rules shared by detection and the resolvers.

#include <optional>
#include <string_view>

namespace vy::parsing_detail {

// The last component of a "/"-separated path (also "\" when `backslash` is set); none when the path
// ends in a root, "." or "..", or has no component at all.
std::optional<std::string_view> file_name_of(std::string_view path, bool backslash = false);

// The part of a file name after its last ".", provided the name has a "." that is not its first
// character ("a." has the empty extension, ".gitignore" none).
std::optional<std::string_view> extension_of(std::string_view file_name);

}  // namespace vy::parsing_detail
