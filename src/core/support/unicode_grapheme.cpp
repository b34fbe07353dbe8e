// Extended grapheme cluster boundaries (utf8proc's rules, regional indicators and emoji sequences
// included).
#include <utf8proc.h>

#include "core/support/unicode.h"

namespace vy {
namespace {

// Calls `visit(offset)` for each boundary after 0 in order, until it returns false.
template <typename Visit>
void for_each_boundary(std::string_view text, Visit visit) {
  utf8proc_int32_t state = 0;
  utf8proc_int32_t previous = -1;
  for (size_t i = 0; i < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, i);
    // An invalid subpart is a cluster of its own, as its U+FFFD would be.
    const auto code = static_cast<utf8proc_int32_t>(decoded.valid ? decoded.code : 0xFFFD);
    if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, code, &state)) {
      if (!visit(i)) return;
    }
    previous = code;
    i += decoded.length;
  }
  visit(text.size());
}

}  // namespace

std::vector<size_t> grapheme_boundaries(std::string_view text) {
  std::vector<size_t> boundaries{0};
  if (text.empty()) return boundaries;
  for_each_boundary(text, [&](size_t offset) {
    boundaries.push_back(offset);
    return true;
  });
  return boundaries;
}

size_t next_grapheme_boundary(std::string_view text, size_t offset) {
  if (offset >= text.size()) return text.size();
  size_t found = text.size();
  for_each_boundary(text, [&](size_t boundary) {
    if (boundary <= offset) return true;
    found = boundary;
    return false;
  });
  return found;
}

size_t previous_grapheme_boundary(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  size_t found = 0;
  for_each_boundary(text, [&](size_t boundary) {
    if (boundary >= offset) return false;
    found = boundary;
    return true;
  });
  return found;
}

}  // namespace vy
