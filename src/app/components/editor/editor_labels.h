#pragma once
// The editor's pure text rules: the language label of a path, a tab's folder line, the caret's
// line and column and back, the hover reduction, the code-action detail line and gutter cells.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/support/line_start_table.h"

namespace vy::app {

// By the text after the last "." (the whole path without one), ASCII letters lower-cased;
// "Text" for anything not in the table.
std::string_view language_label(std::string_view path);

// The path's folders joined with " / " ("\" counts as "/", empty parts dropped); "" when fewer
// than two parts remain.
std::string folder_line(std::string_view path);

struct TextPosition {
  std::uint32_t line = 0;    // line feeds before the offset
  std::uint32_t column = 0;  // scalar values since the last of them (a CR counts as one)
  friend bool operator==(const TextPosition&, const TextPosition&) = default;
};
// The position of the byte offset: a walk of whole scalar values from the start, stopping at the
// first one that starts at or beyond the offset (an offset past the end gives the end).
TextPosition position_of_offset(std::string_view text, std::size_t offset);
// The same from the text's line starts (line_start_offsets): a walk of the offset's line only.
TextPosition position_of_offset(std::string_view text, LineStarts line_starts, std::size_t offset);
// The byte offset of a line and scalar column, clamped to the line's end (without its line feed)
// and to the text's end.
std::size_t offset_of_position(std::string_view text, std::uint32_t line, std::uint32_t column);

// The hover text as the info panel shows it: markdown code fences ("```lang", "```", "~~~") left
// out, so a fenced block shows as its code, then cut to its first `max_lines` lines ("\r\n" is one
// break, a final break adds no line); nullopt when nothing but blanks and fences remain.
std::optional<std::string> reduce_hover_text(std::string_view text, std::size_t max_lines = 6);

// "kind | reason", the one present, or "".
std::string code_action_detail(const std::optional<std::string>& kind,
                               const std::optional<std::string>& disabled_reason);

// The number right-aligned in a field of four characters (longer numbers keep every digit).
std::string line_number_cell(std::size_t number);

}  // namespace vy::app
