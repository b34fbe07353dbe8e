#pragma once
// The Unicode character properties the chat text clean-up asks about.

namespace vy::app::chat_chars {

// Alphabetic: letters, letter numbers and the marks and symbols of Other_Alphabetic.
bool is_alphabetic(char32_t c);
// Numeric: general categories Nd, Nl and No.
bool is_numeric(char32_t c);
inline bool is_alphanumeric(char32_t c) {
  return is_alphabetic(c) || is_numeric(c);
}
// Lowercase: category Ll and Other_Lowercase.
bool is_lowercase(char32_t c);

}  // namespace vy::app::chat_chars
