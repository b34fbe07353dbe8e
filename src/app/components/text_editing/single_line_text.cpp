// The text input's masking and paste rule.

#include "app/components/text_editing/single_line_text.h"

#include <algorithm>

#include "core/support/unicode.h"

namespace vy::app {

std::string masked_display_text(std::string_view content) {
  const std::size_t characters = count_scalar_values(content);
  std::string display;
  display.reserve(characters * kMaskCharacter.size());
  for (std::size_t i = 0; i < characters; ++i) display += kMaskCharacter;
  return display;
}

std::size_t masked_display_offset(std::string_view content, std::size_t content_offset) {
  // An offset past the end counts as the end. In "aé", offset 3 has two characters before it,
  // giving display offset 6.
  const std::size_t bytes = std::min(content_offset, content.size());
  return count_scalar_values(content.substr(0, bytes)) * kMaskCharacter.size();
}

std::size_t masked_content_offset(std::string_view content, std::size_t display_offset) {
  // Division rounds down to whole mask characters: display offset 4 gives one character, so in
  // "éa" the result is content offset 2. The walk stops at the content's end when more are asked
  // for.
  std::size_t characters = display_offset / kMaskCharacter.size();
  std::size_t at = 0;
  while (characters > 0 && at < content.size()) {
    at += decode_utf8_at(content, at).length;
    --characters;
  }
  return at;
}

std::string single_line_paste_text(std::string_view clipboard_text) {
  std::string text(clipboard_text);
  // Replacing single bytes cannot split a character, as UTF-8 never uses the line feed's byte
  // inside a longer sequence.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

}  // namespace vy::app
