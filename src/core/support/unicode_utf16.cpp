// UTF-16 conversions and offsets (input methods and language servers count UTF-16 code units).
#include "core/support/unicode.h"

namespace vy {
namespace {

// An invalid sequence counts as one unit, matching the single U+FFFD that utf8_to_utf16 writes for
// it, so the offsets agree with the converted text.
size_t units_of(const DecodedChar& decoded) {
  return decoded.valid && decoded.code >= 0x10000 ? 2 : 1;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, i);
    const char32_t c = decoded.valid ? decoded.code : 0xFFFD;
    if (c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
      // 0x200, give 0xDE00.
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += decoded.length;
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      append_utf8(
          out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      // The low surrogate was consumed with the high one; the loop's own increment steps past one
      // unit only.
      ++i;
    } else {
      append_utf8(out, unit);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

size_t utf16_length(std::string_view text) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, i);
    units += units_of(decoded);
    i += decoded.length;
  }
  return units;
}

size_t utf16_offset_to_utf8(std::string_view text, size_t utf16_offset) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, i);
    units += units_of(decoded);
    // An offset inside a surrogate pair maps to the start of its character: for "a", U+1F600, "b",
    // offsets 1 and 2 both give byte 1, and offset 3 gives byte 5.
    if (units > utf16_offset) return i;
    i += decoded.length;
  }
  return text.size();
}

size_t utf8_offset_to_utf16(std::string_view text, size_t utf8_offset) {
  size_t units = 0;
  for (size_t i = 0; i < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, i);
    // A character counts only if it ends at or before the offset, so an offset within a multi-byte
    // sequence rounds down to its start.
    if (i + decoded.length > utf8_offset) break;
    units += units_of(decoded);
    i += decoded.length;
  }
  return units;
}

}  // namespace vy
