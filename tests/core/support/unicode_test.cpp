#include "core/support/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <utility>
#include <vector>

namespace vy {
namespace {

TEST(WhiteSpace, TableHoldsExactlyTheTwentyFiveCodePoints) {
  const std::vector<char32_t> expected{0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                       0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                       0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                       0x2029, 0x202F, 0x205F, 0x3000};
  std::vector<char32_t> found;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (is_white_space(c)) found.push_back(c);
  }
  EXPECT_EQ(found, expected);
  // Look-alikes that are not White_Space.
  for (char32_t c : {0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x1C, 0x1F}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceOnly) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", ""},
      {" \t\n", ""},
      {"\u3000\u00A0 a b \u2029\u0085", "a b"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero-width space is not white space
      {" \xFF ", "\xFF"},                  // invalid bytes stay
      {"Привет ", "Привет"},
      {"a\x80\u00A0", "a\x80"},          // stray continuation byte before white space stays
      {"a\xE3\x80\u3000", "a\xE3\x80"},  // truncated sequence before U+3000 stays
  };
  for (const auto& [input, trimmed] : cases) EXPECT_EQ(trim_white_space(input), trimmed) << input;
  EXPECT_EQ(trim_white_space_start("\u2003 a "), "a ");
  EXPECT_EQ(trim_white_space_end("\u2003 a \u2003"), "\u2003 a");
}

TEST(WhiteSpace, SplitsOnRunsOfUnicodeWhiteSpace) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space(""), Pieces{});
  EXPECT_EQ(split_white_space(" \t\n "), Pieces{});
  EXPECT_EQ(split_white_space("  foo\u00A0bar\u3000\u3000baz\n"), (Pieces{"foo", "bar", "baz"}));
  // Invalid bytes are not white space: they stay inside their piece.
  EXPECT_EQ(split_white_space("a\xFF b"), (Pieces{"a\xFF", "b"}));
}

TEST(Utf8, CodePointsReplaceInvalidSubpartsOneEach) {
  EXPECT_EQ(code_points("a\u00E9\U0001F600"), (std::vector<char32_t>{U'a', 0xE9, 0x1F600}));
  EXPECT_EQ(code_points("\xE2\x82x\xFF"), (std::vector<char32_t>{0xFFFD, U'x', 0xFFFD}));
  EXPECT_TRUE(code_points("").empty());
}

TEST(Utf8, LossyDecodingReplacesMaximalSubparts) {
  const std::vector<std::pair<std::string, std::string>> cases{
      // The standard example: each maximal subpart becomes one U+FFFD.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"\xC0\x80", "\uFFFD\uFFFD"},                      // overlong NUL
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},            // overlong three-byte form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xFF\xFE", "\uFFFD\uFFFD"},
      {"x\xE2\x82", "x\uFFFD"},        // truncated at the end: one replacement
      {"\xE2\x82x", "\uFFFDx"},        // truncated before ASCII
      {"\xF0\x9F\x98", "\uFFFD"},      // three of four emoji bytes
      {"ok Привет 😀", "ok Привет 😀"},  // valid text unchanged
      // Faults after, between and inside runs of ASCII longer than a word.
      {"0123456789abcdef\xE2\x82", "0123456789abcdef\uFFFD"},
      {"01234567\xFF"
       "89abcdefgh",
       "01234567\uFFFD89abcdefgh"},
      {"0123456\xC0\x80"
       "0123456789",
       "0123456\uFFFD\uFFFD0123456789"},
      {"0123456789 😀 0123456789 Привет", "0123456789 😀 0123456789 Привет"},
      // The same after and inside runs longer than four words.
      {"0123456789abcdef0123456789abcdef0123456789\xFF",
       "0123456789abcdef0123456789abcdef0123456789\uFFFD"},
      {"0123456789abcdef0123456789abcde\xFF"
       "0123456789abcdef0123456789abcdef",
       "0123456789abcdef0123456789abcde\uFFFD0123456789abcdef0123456789abcdef"},
      {"0123456789abcdef0123456789abcdef Привет 0123456789abcdef0123456789abcdef",
       "0123456789abcdef0123456789abcdef Привет 0123456789abcdef0123456789abcdef"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(decode_utf8_lossy(input), expected) << testing::PrintToString(input);
    EXPECT_EQ(is_valid_utf8(input), input == expected) << testing::PrintToString(input);
  }
}

TEST(Utf8, DecodesAndEncodesAtSequenceBoundaries) {
  for (char32_t c : {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF}) {
    std::string text;
    append_utf8(text, c);
    const DecodedChar decoded = decode_utf8_at(text, 0);
    EXPECT_TRUE(decoded.valid);
    EXPECT_EQ(decoded.code, c);
    EXPECT_EQ(decoded.length, text.size());
  }
  std::string surrogate;
  append_utf8(surrogate, 0xD800);
  EXPECT_EQ(surrogate, "\uFFFD");
  const DecodedChar bad = decode_utf8_at("a\xE1\x80z", 1);
  EXPECT_FALSE(bad.valid);
  EXPECT_EQ(bad.code, 0xFFFDu);
  EXPECT_EQ(bad.length, 2u);
  EXPECT_EQ(decode_utf8_at("a", 1).length, 0u);
  EXPECT_EQ(count_scalar_values("aПр😀\xFF"), 5u);
}

TEST(Utf8ChunkDecoder, KeepsCharactersSplitAtEveryBytePosition) {
  const std::string text = "ab Привет, мир 😀👍 x€!";
  for (size_t split = 0; split <= text.size(); ++split) {
    Utf8ChunkDecoder decoder;
    std::string out = decoder.push(std::string_view(text).substr(0, split));
    out += decoder.push(std::string_view(text).substr(split));
    out += decoder.finish();
    EXPECT_EQ(out, text) << "split at " << split;
  }
  Utf8ChunkDecoder bytewise;
  std::string out;
  for (char c : text) {
    const std::string piece = bytewise.push(std::string_view(&c, 1));
    EXPECT_TRUE(is_valid_utf8(piece));
    out += piece;
  }
  EXPECT_EQ(out + bytewise.finish(), text);
}

TEST(Utf8ChunkDecoder, MalformedInputDecodesAsInOnePiece) {
  const std::string bytes = "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64\xF0\x9F\x98";
  const std::string whole = decode_utf8_lossy(bytes);
  for (size_t split = 0; split <= bytes.size(); ++split) {
    Utf8ChunkDecoder decoder;
    std::string out = decoder.push(std::string_view(bytes).substr(0, split));
    out += decoder.push(std::string_view(bytes).substr(split));
    out += decoder.finish();
    EXPECT_EQ(out, whole) << "split at " << split;
  }
  Utf8ChunkDecoder decoder;
  EXPECT_EQ(decoder.push("a\xE2\x82"), "a");
  EXPECT_EQ(decoder.finish(), "\uFFFD");
  EXPECT_EQ(decoder.finish(), "");  // reset after finishing
  EXPECT_EQ(decoder.push("\xE2"), "");
  EXPECT_EQ(decoder.push("x"), "\uFFFDx");
}

// Small feeds are handed back in place when they can be; every chunk size, with characters and
// invalid bytes cut at every position, still gives the one-piece decoding.
TEST(Utf8ChunkDecoder, ViewsOfEveryChunkSizeJoinToTheOnePieceDecoding) {
  const std::string bytes =
      "plain ascii text, then Привет 😀 and \xE2\x82 cut, \xFF\xC0 bad, \xF0\x9F\x98 end 👍";
  const std::string whole = decode_utf8_lossy(bytes);
  for (size_t size = 1; size <= 24; ++size) {
    Utf8ChunkDecoder decoder;
    std::string out;
    for (size_t at = 0; at < bytes.size(); at += size) {
      const std::string_view chunk = std::string_view(bytes).substr(at, size);
      const std::string_view text = decoder.push_view(chunk);
      EXPECT_TRUE(is_valid_utf8(text)) << size << "@" << at;
      out += text;
    }
    out += decoder.finish();
    EXPECT_EQ(out, whole) << "chunks of " << size;
  }
}

TEST(Graphemes, ClustersCombiningMarksEmojiSequencesAndFlags) {
  struct Case {
    std::string text;
    std::vector<size_t> boundaries;
  };
  const std::vector<Case> cases{
      {"", {0}},
      {"abc", {0, 1, 2, 3}},
      {"e\u0301x", {0, 3, 4}},            // e + combining acute
      {"\u0438\u0306\u0439", {0, 4, 6}},  // Cyrillic with combining breve
      {"\r\na", {0, 2, 3}},               // CR LF stays together
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {0, 18, 19}},  // ZWJ family
      {"\U0001F44D\U0001F3FD", {0, 8}},                              // emoji with skin tone
      {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {0, 8, 16}},      // two flags
      {"\U0001F1E9\U0001F1EA\U0001F1EB", {0, 8, 12}},                // flag + lone indicator
      {"\u1100\u1161\u11A8", {0, 9}},                                // Hangul jamo syllable
      {"a\xFF\u0301", {0, 1, 4}},                                    // invalid byte acts as U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grapheme_boundaries(c.text), c.boundaries) << testing::PrintToString(c.text);
  }
}

TEST(Graphemes, StepsToNextAndPreviousBoundary) {
  const std::string text =
      "a\U0001F1E9\U0001F1EAe\u0301";  // a, flag (8 bytes), e + acute (3 bytes)
  const std::vector<std::pair<size_t, size_t>> next{{0, 1},  {1, 9},   {4, 9},
                                                    {9, 12}, {12, 12}, {40, 12}};
  for (const auto& [from, to] : next) EXPECT_EQ(next_grapheme_boundary(text, from), to) << from;
  const std::vector<std::pair<size_t, size_t>> previous{{0, 0},  {1, 0},  {5, 1}, {9, 1},
                                                        {11, 9}, {12, 9}, {40, 9}};
  for (const auto& [from, to] : previous)
    EXPECT_EQ(previous_grapheme_boundary(text, from), to) << from;
}

// The steps look back only a little from the offset on long texts; they land where segmenting the
// whole text does, whatever stands around them (marks, joiners, flags, CR LF, prepended marks,
// Hangul, invalid bytes, and long stretches without any ASCII).
TEST(Graphemes, StepsOnLongTextsMatchTheWholeTextsSegmentation) {
  const std::vector<std::string> pieces{
      "a",          "b ",       " ",       "\r\n",
      "\r",         "\u0301",   "\u200D",  "\U0001F468",
      "\U0001F1EB", "\u0600",   "\u0600a", "\u1100\u1161",
      "\xFF",       "\xF0\x9F", "\u0436",  "\u0436\u0436\u0436\u0436\u0436\u0436\u0436\u0436",
      "#",          "\u00A9"};
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 60; ++round) {
    std::string text;
    while (text.size() < 700) text += pieces[pick(random)];
    const std::vector<size_t> whole = grapheme_boundaries(text);
    for (size_t at = 0; at <= text.size() + 1; ++at) {
      const auto next = std::upper_bound(whole.begin(), whole.end(), at);
      const auto previous = std::lower_bound(whole.begin(), whole.end(), std::min(at, text.size()));
      ASSERT_EQ(next_grapheme_boundary(text, at), next == whole.end() ? text.size() : *next)
          << "round " << round << " at " << at;
      ASSERT_EQ(previous_grapheme_boundary(text, at),
                previous == whole.begin() ? 0 : *(previous - 1))
          << "round " << round << " at " << at;
    }
  }
}

TEST(CaseMapping, LowercasesLikeFullUnicodeMapping) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2"},
      {"\u039F\u0394\u039F\u03A3 \u03A3\u0391\u03A3.",
       "\u03BF\u03B4\u03BF\u03C2 \u03C3\u03B1\u03C2."},
      {"\u03A3", "\u03C3"},                            // no cased letter before: not final
      {"\u0391\u03A3\u0391", "\u03B1\u03C3\u03B1"},    // cased letter after: not final
      {"\u0391\u03A3'\u0391", "\u03B1\u03C3'\u03B1"},  // apostrophe is case-ignorable
      {"İ", "i\u0307"},  // dotted capital I lowercases to i + combining dot
      {"ÄBC Привет ǅ", "äbc привет ǆ"},
      {"\xFF"
       "A",
       "\uFFFDa"},
  };
  for (const auto& [input, lower] : cases) EXPECT_EQ(to_lowercase(input), lower) << input;
  EXPECT_EQ(ascii_lowercase("ÄBC-xYz"), "Äbc-xyz");
  EXPECT_EQ(ascii_uppercase("äbc-xYz"), "äBC-XYZ");
}

TEST(Utf16, ConvertsAndCountsCodeUnits) {
  const std::string text = "a😀é\u4E2D";
  const std::u16string wide = u"a\U0001F600\u00E9\u4E2D";
  EXPECT_EQ(utf8_to_utf16(text), wide);
  EXPECT_EQ(utf16_to_utf8(wide), text);
  EXPECT_EQ(utf16_length(text), 5u);
  EXPECT_EQ(utf16_length("\xFF"), 1u);
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}),
            "a\uFFFDb\uFFFD");
  EXPECT_EQ(utf8_to_utf16("a\xE2\x82"), u"a\uFFFD");
}

TEST(Utf16, MapsOffsetsBothWays) {
  const std::string text =
      "a😀bé";  // bytes: a=0, emoji=1..4, b=5, é=6..7; UTF-16: a=0, emoji=1..2, b=3, é=4
  const std::vector<std::pair<size_t, size_t>> to_utf8{{0, 0}, {1, 1}, {2, 1}, {3, 5},
                                                       {4, 6}, {5, 8}, {9, 8}};
  for (const auto& [units, bytes] : to_utf8)
    EXPECT_EQ(utf16_offset_to_utf8(text, units), bytes) << units;
  const std::vector<std::pair<size_t, size_t>> to_utf16{{0, 0}, {1, 1}, {3, 1}, {5, 3},
                                                        {6, 4}, {7, 4}, {8, 5}, {20, 5}};
  for (const auto& [bytes, units] : to_utf16)
    EXPECT_EQ(utf8_offset_to_utf16(text, bytes), units) << bytes;
}

}  // namespace
}  // namespace vy
