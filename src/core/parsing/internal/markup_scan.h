#pragma once
// Readers of raw markup shared by the HTML and CSS parsers.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vy {

// An href/src value or a CSS import literal as a local import specifier; none for URLs, fragments
// and blank values. Query and fragment parts are cut off.
std::optional<std::string> normalize_local_reference(std::string_view value);

// Attribute name (ASCII lower-cased) to value (as written, unquoted) of one start tag's text
// (without
// "<" and ">"; the tag name is passed over); a later duplicate replaces the earlier value.
std::map<std::string, std::string> parse_tag_attributes(std::string_view text);

// The names called in an event-handler value ("save(); form.submit()"), sorted without duplicates.
std::vector<std::string> collect_handler_calls(std::string_view value);

// The pieces of a text between runs of Unicode white space (empty pieces dropped).
std::vector<std::string_view> split_at_white_space(std::string_view text);

}  // namespace vy
