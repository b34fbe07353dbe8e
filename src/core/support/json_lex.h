#pragma once
// The byte-level pieces the one-pass JSON readers share: white space, strings and integers of the
// shapes they take (see json_fast_parse.h). Each returns false at text outside those shapes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/support/unicode.h"

namespace vy::json::lex {

constexpr std::size_t kMaxIntegerDigits = 18;  // always fits a 64-bit integer of either sign

inline unsigned byte_at(const char* p) {
  return static_cast<unsigned char>(*p);
}

inline const char* skip_space(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  return p;
}

// The length of the well-formed UTF-8 sequence (RFC 3629) at `p`, 0 when there is none.
inline std::size_t utf8_sequence(const char* p, const char* end) {
  const unsigned lead = byte_at(p);
  auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
    return p + i < end && byte_at(p + i) >= low && byte_at(p + i) <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead == 0xE0) return follows(1, 0xA0) && follows(2) ? 3 : 0;
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    return follows(1) && follows(2) ? 3 : 0;
  }
  if (lead == 0xED) return follows(1, 0x80, 0x9F) && follows(2) ? 3 : 0;
  if (lead == 0xF0) return follows(1, 0x90) && follows(2) && follows(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return follows(1) && follows(2) && follows(3) ? 4 : 0;
  if (lead == 0xF4) return follows(1, 0x80, 0x8F) && follows(2) && follows(3) ? 4 : 0;
  return 0;
}

// Whether one of the eight bytes at `p` ends a plain run of a string: '"', '\\', a control
// character or a byte outside ASCII. Tells presence only, which is all a skip needs.
inline bool word_ends_plain_run(const char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  auto has_zero_byte = [&](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (has_zero_byte(word ^ (kOnes * '"')) | has_zero_byte(word ^ (kOnes * '\\')) | below_space |
          (word & kHighs)) != 0;
}

// The bytes that end a plain run of a string, one table look-up a byte.
inline constexpr std::array<bool, 256> kEndsPlainRun = [] {
  std::array<bool, 256> ends{};
  for (unsigned c = 0; c < 0x20; ++c) ends[c] = true;
  for (unsigned c = 0x80; c < 0x100; ++c) ends[c] = true;
  ends['"'] = true;
  ends['\\'] = true;
  return ends;
}();

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool read_hex4(const char*& p, const char* end, unsigned& code) {
  if (end - p < 4) return false;
  code = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(*p++);
    if (digit < 0) return false;
    code = code * 16 + static_cast<unsigned>(digit);
  }
  return true;
}

// After "\u": one code point, a surrogate pair taken whole; a lone surrogate is a fault.
inline bool read_unicode_escape(const char*& p, const char* end, char32_t& out) {
  unsigned code = 0;
  if (!read_hex4(p, end, code)) return false;
  if (code >= 0xDC00 && code <= 0xDFFF) return false;
  if (code >= 0xD800 && code <= 0xDBFF) {
    unsigned low = 0;
    if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return false;
    p += 2;
    if (!read_hex4(p, end, low) || low < 0xDC00 || low > 0xDFFF) return false;
    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
  }
  out = static_cast<char32_t>(code);
  return true;
}

// A string from its opening quote at `at`; on success `at` is past the closing quote. With
// kStore the decoded text is appended to `out` (runs without escapes copied whole), else the
// string is only checked.
template <bool kStore>
bool read_string(const char*& at, const char* const end, std::string& out) {
  // The cursor in a local: stores into `out` may alias the caller's fields.
  const char* p = at + 1;
  const char* run = p;
  while (true) {
    while (end - p >= 8 && !word_ends_plain_run(p)) p += 8;
    while (p < end && !kEndsPlainRun[byte_at(p)]) ++p;
    if (p == end) return false;
    const unsigned c = byte_at(p);
    if (c == '"') {
      if constexpr (kStore) out.append(run, p);
      at = p + 1;
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      const std::size_t length = utf8_sequence(p, end);
      if (length == 0) return false;
      p += length;
      continue;
    }
    if constexpr (kStore) out.append(run, p);
    ++p;
    if (p == end) return false;
    char decoded = 0;
    switch (*p++) {
      case '"':
        decoded = '"';
        break;
      case '\\':
        decoded = '\\';
        break;
      case '/':
        decoded = '/';
        break;
      case 'b':
        decoded = '\b';
        break;
      case 'f':
        decoded = '\f';
        break;
      case 'n':
        decoded = '\n';
        break;
      case 'r':
        decoded = '\r';
        break;
      case 't':
        decoded = '\t';
        break;
      case 'u': {
        char32_t code = 0;
        if (!read_unicode_escape(p, end, code)) return false;
        if constexpr (kStore) append_utf8(out, code);
        run = p;
        continue;
      }
      default:
        return false;
    }
    if constexpr (kStore) out += decoded;
    run = p;
  }
}

// `word` (a literal: true, false, null) at `at`.
inline bool read_word(const char*& at, const char* end, std::string_view word) {
  if (static_cast<std::size_t>(end - at) < word.size() ||
      std::memcmp(at, word.data(), word.size()) != 0) {
    return false;
  }
  at += word.size();
  return true;
}

// An integer without fraction or exponent, of at most kMaxIntegerDigits digits.
inline bool read_integer(const char*& at, const char* end, std::uint64_t& magnitude,
                         bool& negative) {
  const char* p = at;
  negative = p < end && *p == '-';
  if (negative) ++p;
  const char* digits = p;
  while (p < end && *p >= '0' && *p <= '9') ++p;
  const auto count = static_cast<std::size_t>(p - digits);
  if (count == 0 || count > kMaxIntegerDigits || (count > 1 && *digits == '0')) return false;
  if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
  std::uint64_t value = 0;
  for (const char* d = digits; d < p; ++d) value = value * 10 + static_cast<unsigned>(*d - '0');
  magnitude = value;
  at = p;
  return true;
}

}  // namespace vy::json::lex
