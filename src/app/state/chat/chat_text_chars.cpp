// Alphabetic, Numeric and Lowercase from utf8proc's categories plus the Other_* additions.
//
// utf8proc has no binary properties, so Other_Alphabetic is taken as the spacing marks (Mc), the
// non-combining nonspacing marks of scripts (Mn with combining class 0, such as Indic vowel signs,
// minus the variation selectors and joiner-like marks), U+0345 and the enclosed letters.

#include <algorithm>
#include <array>
#include <utility>

#include <utf8proc.h>

#include "app/state/chat/chat_text_chars.h"

namespace vy::app::chat_chars {
namespace {

using Range = std::pair<char32_t, char32_t>;

template <std::size_t N>
bool in_ranges(const std::array<Range, N>& ranges, char32_t c) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](const Range& r) { return c >= r.first && c <= r.second; });
}

// Nonspacing marks of class 0 that are not Other_Alphabetic (selectors and grapheme joiners).
constexpr std::array<Range, 6> kNotAlphabeticMarks{{
    {0x034F, 0x034F},
    {0x17B4, 0x17B5},
    {0x180B, 0x180F},
    {0xFE00, 0xFE0F},
    {0xE0100, 0xE01EF},
    {0x1D167, 0x1D169},
}};

// Symbols that are Other_Alphabetic: circled and squared Latin letters.
constexpr std::array<Range, 5> kAlphabeticSymbols{{
    {0x24B6, 0x24E9},
    {0x1F130, 0x1F149},
    {0x1F150, 0x1F169},
    {0x1F170, 0x1F189},
    {0x0345, 0x0345},
}};

// Other_Lowercase.
constexpr std::array<Range, 22> kOtherLowercase{{
    {0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x02B0, 0x02B8}, {0x02C0, 0x02C1}, {0x02E0, 0x02E4},
    {0x0345, 0x0345}, {0x037A, 0x037A}, {0x10FC, 0x10FC}, {0x1D2C, 0x1D6A}, {0x1D78, 0x1D78},
    {0x1D9B, 0x1DBF}, {0x2071, 0x2071}, {0x207F, 0x207F}, {0x2090, 0x209C}, {0x2170, 0x217F},
    {0x24D0, 0x24E9}, {0x2C7C, 0x2C7D}, {0xA69C, 0xA69D}, {0xA770, 0xA770}, {0xA7F8, 0xA7F9},
    {0xAB5C, 0xAB5F}, {0xAB69, 0xAB69},
}};

const utf8proc_property_t* property(char32_t c) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
}

}  // namespace

bool is_alphabetic(char32_t c) {
  const utf8proc_property_t* p = property(c);
  switch (static_cast<utf8proc_category_t>(p->category)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_MC:
      return true;
    case UTF8PROC_CATEGORY_MN:
      return p->combining_class == 0 && !in_ranges(kNotAlphabeticMarks, c);
    default:
      return in_ranges(kAlphabeticSymbols, c);
  }
}

bool is_numeric(char32_t c) {
  switch (static_cast<utf8proc_category_t>(property(c)->category)) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

bool is_lowercase(char32_t c) {
  if (property(c)->category == UTF8PROC_CATEGORY_LL) return true;
  return in_ranges(kOtherLowercase, c);
}

}  // namespace vy::app::chat_chars
