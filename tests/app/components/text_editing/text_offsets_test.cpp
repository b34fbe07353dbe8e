// Lines, grapheme clusters and UTF-16 offsets of the editing model.

#include "app/components/text_editing/text_offsets.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

using Offsets = std::vector<std::size_t>;

TEST(TextOffsets, LineStartsRowsAndLineEnds) {
  EXPECT_EQ(line_start_offsets(""), Offsets{0});
  EXPECT_EQ(line_start_offsets("ab\ncdef"), (Offsets{0, 3}));
  EXPECT_EQ(line_start_offsets("ab\n"), (Offsets{0, 3}));  // an empty last line at the length
  EXPECT_EQ(line_start_offsets("\n\n"), (Offsets{0, 1, 2}));

  const Offsets starts{0, 3, 4};  // "ab\n\ncd"
  EXPECT_EQ(row_of_offset(starts, 0), 0u);
  EXPECT_EQ(row_of_offset(starts, 2), 0u);
  EXPECT_EQ(row_of_offset(starts, 3), 1u);
  EXPECT_EQ(row_of_offset(starts, 9), 2u);
  EXPECT_EQ(line_end_of_row("ab\n\ncd", starts, 0), 2u);
  EXPECT_EQ(line_end_of_row("ab\n\ncd", starts, 1), 3u);
  EXPECT_EQ(line_end_of_row("ab\n\ncd", starts, 2), 6u);
}

TEST(TextOffsets, ACrLfLineEndsBeforeItsCr) {
  const std::string text = "ab\r\n\r\ncd\r";  // a lone CR at the end is text, not a break
  const Offsets starts = line_start_offsets(text);
  ASSERT_EQ(starts, (Offsets{0, 4, 6}));
  EXPECT_EQ(line_end_of_row(text, starts, 0), 2u);
  EXPECT_EQ(line_end_of_row(text, starts, 1), 4u);
  EXPECT_EQ(line_end_of_row(text, starts, 2), text.size());
  EXPECT_EQ(line_end_of_row("a\rb\n", line_start_offsets("a\rb\n"), 0), 3u);

  // Only the offset between the two bytes of a pair moves, to the CR.
  for (std::size_t offset = 0; offset <= text.size() + 1; ++offset) {
    const std::size_t expected = offset == 3 || offset == 5 ? offset - 1 : offset;
    EXPECT_EQ(outside_line_break(text, offset), expected) << offset;
  }
  // A CR LF pair is one cluster: the caret steps over it whole.
  EXPECT_EQ(next_cluster_boundary(text, 2), 4u);
  EXPECT_EQ(previous_cluster_boundary(text, 4), 2u);
}

struct ClusterCase {
  const char* name;
  std::string text;
  Offsets boundaries;  // every cluster start and the end
};

TEST(TextOffsets, CaretStepsByGraphemeClusters) {
  const std::vector<ClusterCase> cases{
      {"letter with U+0301", "ae\u0301b", {0, 1, 4, 5}},
      {"emoji outside the BMP", "a\U0001F600b", {0, 1, 5, 6}},
      {"ZWJ family", "\U0001F468\u200D\U0001F469\u200D\U0001F467x", {0, 18, 19}},
      {"flag and a second flag", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", {0, 8, 16}},
      {"CR LF is one cluster", "a\r\nb", {0, 1, 3, 4}},
      {"empty", "", {0}},
  };
  for (const ClusterCase& c : cases) {
    Offsets forward{0};
    for (std::size_t at = 0; at < c.text.size();)
      forward.push_back(at = next_cluster_boundary(c.text, at));
    EXPECT_EQ(forward, c.boundaries) << c.name;
    Offsets backward{c.text.size()};
    for (std::size_t at = c.text.size(); at > 0;)
      backward.insert(backward.begin(), at = previous_cluster_boundary(c.text, at));
    if (c.text.empty()) backward = {0};
    EXPECT_EQ(backward, c.boundaries) << c.name;
  }
  EXPECT_EQ(previous_cluster_boundary("ab", 0), 0u);
  EXPECT_EQ(next_cluster_boundary("ab", 2), 2u);
  EXPECT_EQ(next_cluster_boundary("ab", 7), 2u);
  EXPECT_EQ(previous_cluster_boundary("ab", 7), 1u);
}

// Looking at the offset's own line gives the boundaries of segmenting the whole text.
TEST(TextOffsets, LineLocalClustersMatchTheWholeTextsSegmentation) {
  const std::vector<std::string> pieces{"a",          "\n",     "\r",         "\u0301",
                                        "\U0001F1EB", "\u200D", "\U0001F468", "\xF0\x9F",
                                        "\xFF",       " ",      "\u1100",     "\u1161"};
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int i = 0; i < 12; ++i) text += pieces[pick(random)];
    const Offsets whole = grapheme_boundaries(text);
    for (std::size_t at = 0; at <= text.size(); ++at) {
      const auto next = std::upper_bound(whole.begin(), whole.end(), at);
      const auto previous = std::lower_bound(whole.begin(), whole.end(), at);
      ASSERT_EQ(next_cluster_boundary(text, at), next == whole.end() ? text.size() : *next)
          << ::testing::PrintToString(text) << " at " << at;
      ASSERT_EQ(previous_cluster_boundary(text, at),
                previous == whole.begin() ? 0 : *(previous - 1))
          << ::testing::PrintToString(text) << " at " << at;
    }
  }
  // Lines of several kilobytes, their line feed far before the offset: each step still gives the
  // whole text's boundaries.
  for (int round = 0; round < 6; ++round) {
    std::string text = "x\n";
    while (text.size() < 9000) {
      const std::string& piece = pieces[pick(random)];
      if (piece != "\n" || round % 2 == 0) text += piece;
    }
    const Offsets whole = grapheme_boundaries(text);
    for (std::size_t at = 0; at <= text.size(); at += 1 + random() % 7) {
      const auto next = std::upper_bound(whole.begin(), whole.end(), at);
      const auto previous = std::lower_bound(whole.begin(), whole.end(), at);
      ASSERT_EQ(next_cluster_boundary(text, at), next == whole.end() ? text.size() : *next)
          << "round " << round << " at " << at;
      ASSERT_EQ(previous_cluster_boundary(text, at),
                previous == whole.begin() ? 0 : *(previous - 1))
          << "round " << round << " at " << at;
    }
  }
}

TEST(TextOffsets, CharacterStartOfAnOffsetInsideACharacter) {
  const std::string text = "a\u00E9\u20AC";  // 1, 2 and 3 bytes
  EXPECT_EQ(character_start(text, 0), 0u);
  EXPECT_EQ(character_start(text, 2), 1u);
  EXPECT_EQ(character_start(text, 4), 3u);
  EXPECT_EQ(character_start(text, 5), 3u);
  EXPECT_EQ(character_start(text, 6), 6u);
  EXPECT_EQ(character_start(text, 5, 3), 3u);
}

// A character's start is found a few bytes back, as decoding from the text's start finds it, in
// valid and invalid UTF-8 alike.
TEST(TextOffsets, CharacterStartMatchesDecodingFromTheStart) {
  const std::vector<std::string> pieces{"a",          "\u00E9", "\u20AC",
                                        "\U0001F600", "\x80",   "\x80\x80\x80\x80",
                                        "\xE2\x82",   "\xF0",   "\xFF"};
  std::mt19937 random(3);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int i = 0; i < 24; ++i) text += pieces[pick(random)];
    std::vector<std::size_t> starts;  // every character's start, decoding from 0
    for (std::size_t at = 0; at < text.size(); at += decode_utf8_at(text, at).length) {
      starts.push_back(at);
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
      const std::size_t expected = *(std::upper_bound(starts.begin(), starts.end(), at) - 1);
      ASSERT_EQ(character_start(text, at), expected)
          << ::testing::PrintToString(text) << " at " << at;
    }
  }
}

TEST(TextOffsets, Utf16OffsetsAtTheInputMethodBoundary) {
  const std::string text = "a\U0001F600\u00E9";  // bytes 0, 1..4, 5..6; units 0, 1..2, 3
  EXPECT_EQ(offset_to_utf16(text, 0), 0u);
  EXPECT_EQ(offset_to_utf16(text, 1), 1u);
  EXPECT_EQ(offset_to_utf16(text, 2), 3u);  // a character cut by the offset counts whole
  EXPECT_EQ(offset_to_utf16(text, 5), 3u);
  EXPECT_EQ(offset_to_utf16(text, 7), 4u);
  EXPECT_EQ(offset_to_utf16(text, 99), 4u);

  EXPECT_EQ(offset_from_utf16(text, 0), 0u);
  EXPECT_EQ(offset_from_utf16(text, 1), 1u);
  EXPECT_EQ(offset_from_utf16(text, 2), 5u);  // between the halves of the surrogate pair: after it
  EXPECT_EQ(offset_from_utf16(text, 3), 5u);
  EXPECT_EQ(offset_from_utf16(text, 4), 7u);
  EXPECT_EQ(offset_from_utf16(text, 99), 7u);
  EXPECT_EQ(offset_from_utf16("", 3), 0u);
}

}  // namespace
}  // namespace vy::app
