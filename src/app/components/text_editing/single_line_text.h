#pragma once
// What the single-line text input shows and takes in beyond the shared model: the masked display of
// a password field, with its offset mapping, and the line-feed rule of a paste.

#include <cstddef>
#include <string>
#include <string_view>

namespace vy::app {

// U+2022 BULLET, one per character of a masked content.
inline constexpr std::string_view kMaskCharacter = "\u2022";

// One mask character for each character of the content (the composition included).
std::string masked_display_text(std::string_view content);
// The display offset after as many mask characters as the content has characters before the
// content offset.
std::size_t masked_display_offset(std::string_view content, std::size_t content_offset);
// The content offset after as many characters as there are whole mask characters before the
// display offset.
std::size_t masked_content_offset(std::string_view content, std::size_t display_offset);

// A paste into a single line: every line feed becomes a space, carriage returns and everything
// else stay ("a\r\nb" gives "a\r b").
std::string single_line_paste_text(std::string_view clipboard_text);

}  // namespace vy::app
