#pragma once
// The line split shared by the line diff and the rebuild from hunk decisions.

#include <string_view>
#include <vector>

namespace vy::app {

// One line of a text: its bytes and the terminator that ended it ("\n", "\r\n", or empty for a last
// line without LF). Both are views into the split text.
struct TextLine {
  std::string_view text;
  std::string_view ending;
};

// Lines end at each LF, a CR right before it dropped with it; the bytes after the last LF form a
// line only when there are some, so the empty text has no lines and "a\n" has one.
std::vector<TextLine> split_text_lines(std::string_view text);

}  // namespace vy::app
