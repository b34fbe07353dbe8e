#pragma once
// Columns of a line counted two ways: the editor counts Unicode scalar values, a language server
// UTF-16 code units. Conversions read the line's own text, so a character outside the Basic
// Multilingual Plane (an emoji) counts once on one side and twice on the other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vy::app {

// The byte offset where the 0-based line starts; nullopt past the last line.
std::optional<std::size_t> line_start(std::string_view text, std::uint32_t line);
// The text of the 0-based line, without its line feed; "" past the last line.
std::string_view line_text(std::string_view text, std::uint32_t line);

// Scalar-value column to UTF-16 column on the line, and back; both clamp to the line's end.
std::uint32_t scalar_column_to_utf16(std::string_view line, std::uint32_t column);
std::uint32_t utf16_column_to_scalar(std::string_view line, std::uint32_t column);

// The byte offset after `column` scalar values of the line, clamped to its end.
std::size_t scalar_column_offset(std::string_view line, std::uint32_t column);

}  // namespace vy::app
