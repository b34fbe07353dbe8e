// Extended grapheme cluster boundaries (utf8proc's rules, regional indicators and emoji sequences
// included).
#include <utf8proc.h>

#include <algorithm>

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

// How far back a search for a sure cluster start looks before it settles for the text's start.
constexpr size_t kLookBack = 256;

// A place at or before `offset` where a cluster surely starts: a character from U+0020 to U+007E
// after one below U+0600 that is no CR. No rule joins those two (nothing below U+0600 is a
// prepended mark, and no ASCII printable character extends a cluster), and no rule looks further
// back, so segmenting from there gives the text's own boundaries. 0 when none is near.
size_t sure_start_before(std::string_view text, size_t offset) {
  const size_t floor = offset > kLookBack ? offset - kLookBack : 0;
  for (size_t at = std::min(offset, text.size() - 1); at > floor; --at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c > 0x7E) continue;
    size_t before = at - 1;
    while (before > 0 && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80 &&
           at - before < 4) {
      --before;
    }
    const DecodedChar previous = decode_utf8_at(text, before);
    if (before + previous.length == at && previous.valid && previous.code < 0x0600 &&
        previous.code != '\r') {
      return at;
    }
  }
  return 0;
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
  const size_t from = sure_start_before(text, offset);
  size_t found = text.size();
  for_each_boundary(text.substr(from), [&](size_t boundary) {
    if (from + boundary <= offset) return true;
    found = from + boundary;
    return false;
  });
  return found;
}

size_t previous_grapheme_boundary(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  if (offset == 0) return 0;
  const size_t from = sure_start_before(text, offset - 1);
  size_t found = from;
  for_each_boundary(text.substr(from), [&](size_t boundary) {
    if (from + boundary >= offset) return false;
    found = from + boundary;
    return true;
  });
  return found;
}

}  // namespace vy
