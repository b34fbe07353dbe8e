// White_Space, trimming and case mapping.
#include <algorithm>
#include <array>

#include <utf8proc.h>

#include "core/support/unicode.h"

namespace vy {
namespace {

// The Unicode White_Space property, as ranges.
constexpr std::array<std::pair<char32_t, char32_t>, 10> kWhiteSpace{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

utf8proc_category_t category(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

// Cased: has an upper/lower/title form or is a letter of those categories.
bool is_cased(char32_t c) {
  const auto cat = category(c);
  if (cat == UTF8PROC_CATEGORY_LU || cat == UTF8PROC_CATEGORY_LL || cat == UTF8PROC_CATEGORY_LT)
    return true;
  const auto code = static_cast<utf8proc_int32_t>(c);
  return utf8proc_tolower(code) != code || utf8proc_toupper(code) != code;
}

// Case_Ignorable: marks, format characters, modifiers and the word-internal punctuation.
bool is_case_ignorable(char32_t c) {
  switch (category(c)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      break;
  }
  static constexpr std::array<char32_t, 14> kMidLetter{0x0027, 0x002E, 0x003A, 0x00B7, 0x0387,
                                                       0x05F4, 0x2018, 0x2019, 0x2024, 0x2027,
                                                       0xFE13, 0xFE52, 0xFE55, 0xFF07};
  return std::find(kMidLetter.begin(), kMidLetter.end(), c) != kMidLetter.end() || c == 0xFF0E ||
         c == 0xFF1A;
}

std::vector<DecodedChar> decode_all(std::string_view text) {
  std::vector<DecodedChar> chars;
  for (size_t i = 0; i < text.size();) {
    chars.push_back(decode_utf8_at(text, i));
    i += chars.back().length;
  }
  return chars;
}

// A capital sigma ends a word when a cased letter precedes it and none follows (case-ignorables
// skipped).
bool is_final_sigma(const std::vector<DecodedChar>& chars, size_t index) {
  bool cased_before = false;
  for (size_t i = index; i-- > 0;) {
    if (is_case_ignorable(chars[i].code)) continue;
    cased_before = is_cased(chars[i].code);
    break;
  }
  if (!cased_before) return false;
  for (size_t i = index + 1; i < chars.size(); ++i) {
    if (is_case_ignorable(chars[i].code)) continue;
    return !is_cased(chars[i].code);
  }
  return true;
}

}  // namespace

bool is_white_space(char32_t c) {
  return std::any_of(kWhiteSpace.begin(), kWhiteSpace.end(),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

std::string_view trim_white_space_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const DecodedChar decoded = decode_utf8_at(text, i);
    if (!decoded.valid || !is_white_space(decoded.code)) break;
    i += decoded.length;
  }
  return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
  // Backwards, so trimming a long text costs only its tail: a character starts at its lead byte, at
  // most three continuation bytes before its end, and forward decoding starts anew at every lead.
  size_t end = text.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const DecodedChar decoded = decode_utf8_at(text.substr(0, end), start);
    if (!decoded.valid || start + decoded.length != end || !is_white_space(decoded.code)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(trim_white_space_start(text));
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, i);
    if (is_white_space(decoded.code)) {
      if (start != std::string_view::npos) pieces.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += decoded.length;
  }
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string to_lowercase(std::string_view text) {
  const std::vector<DecodedChar> chars = decode_all(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].code;
    if (c == 0x03A3) {
      append_utf8(out, is_final_sigma(chars, i) ? 0x03C2 : 0x03C3);
    } else if (c == 0x0130) {
      // The one unconditional multi-character lower-case mapping: i followed by a combining dot
      // above.
      out.push_back('i');
      append_utf8(out, 0x0307);
    } else {
      append_utf8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
  }
  return out;
}

}  // namespace vy
