/*
 * Finds lines and columns in UTF-8 text by scanning from the start, so the cost grows with the
 * position asked for. The column conversions meet at a byte offset on the line, from which the
 * other kind of column is counted.
 */
#include "app/state/text_columns.h"

#include <algorithm>

#include "core/support/unicode.h"

namespace vy::app {

std::optional<std::size_t> line_start(std::string_view text, std::uint32_t line) {
  std::size_t start = 0;
  for (std::uint32_t i = 0; i < line; ++i) {
    const std::size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return std::nullopt;
    start = feed + 1;
  }
  return start;
}

std::string_view line_text(std::string_view text, std::uint32_t line) {
  const std::optional<std::size_t> found = line_start(text, line);
  if (!found) return {};
  const std::size_t start = *found;
  const std::size_t feed = text.find('\n', start);
  return text.substr(start, (feed == std::string_view::npos ? text.size() : feed) - start);
}

std::size_t scalar_column_offset(std::string_view line, std::uint32_t column) {
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i < column && pos < line.size(); ++i) {
    // A decoded length of 0 still moves on by one byte.
    pos += std::max<std::size_t>(decode_utf8_at(line, pos).length, 1);
  }
  return pos;
}

std::uint32_t scalar_column_to_utf16(std::string_view line, std::uint32_t column) {
  return static_cast<std::uint32_t>(utf8_offset_to_utf16(line, scalar_column_offset(line, column)));
}

std::uint32_t utf16_column_to_scalar(std::string_view line, std::uint32_t column) {
  return static_cast<std::uint32_t>(
      count_scalar_values(line.substr(0, utf16_offset_to_utf8(line, column))));
}

}  // namespace vy::app
