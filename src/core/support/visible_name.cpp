/*
 * Escapes names for display and judges whether a name is fit for use in a path. Both functions
 * walk the bytes with decode_utf8_at and share the control character test. Direction-changing and
 * invisible characters are only escaped for display; name_fault does not report them.
 */
#include "core/support/visible_name.h"

#include <fmt/format.h>

#include "core/support/unicode.h"

namespace vy {
namespace {

constexpr char32_t kOpenMark = 0x27E8;  // "⟨"

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

bool is_direction_or_invisible(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string visible_name(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const DecodedChar d = decode_utf8_at(bytes, at);
    // At least one byte is consumed each round, since a zero length would keep the loop in place
    // forever.
    const std::size_t length = d.length == 0 ? 1 : d.length;
    if (!d.valid) {
      for (std::size_t i = 0; i < length; ++i) {
        out += fmt::format("⟨0x{:02X}⟩", static_cast<unsigned char>(bytes[at + i]));
      }
    } else if (is_control(d.code) || is_direction_or_invisible(d.code) || d.code == kOpenMark) {
      out += fmt::format("⟨U+{:04X}⟩", static_cast<std::uint32_t>(d.code));
    } else {
      out.append(bytes.substr(at, length));
    }
    at += length;
  }
  return out;
}

NameFault name_fault(std::string_view bytes) {
  // Checked first, so that NotUtf8 wins when a name has both faults and the loop below sees only
  // real code points.
  if (!is_valid_utf8(bytes)) return NameFault::NotUtf8;
  for (std::size_t at = 0; at < bytes.size();) {
    const DecodedChar d = decode_utf8_at(bytes, at);
    if (is_control(d.code)) return NameFault::ControlCharacter;
    at += d.length == 0 ? 1 : d.length;
  }
  return NameFault::None;
}

}  // namespace vy
