#include "core/support/gap_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vy {
namespace {

// A text long enough for its edits to open a gap, lines of varied bytes.
std::string long_text() {
  std::string text;
  for (int i = 0; text.size() < 100'000; ++i) text += "line " + std::to_string(i) + " ünï\n";
  return text;
}

// Every read of `text` agrees with `expected`.
void expect_reads(const GapText& text, const std::string& expected, std::uint32_t seed) {
  ASSERT_EQ(text.size(), expected.size());
  EXPECT_TRUE(text == expected);
  const auto [before, after] = text.pieces();
  EXPECT_EQ(std::string(before) + std::string(after), expected);
  std::string scratch;
  for (int probe = 0; probe < 8 && !expected.empty(); ++probe) {
    seed = seed * 1103515245 + 12345;
    const std::size_t pos = seed % expected.size();
    const std::size_t count = (seed >> 8) % 300;
    EXPECT_EQ(text.view(pos, count, scratch), expected.substr(pos, count));
    EXPECT_EQ(text.substr(pos, count), expected.substr(pos, count));
    EXPECT_EQ(text[pos], expected[pos]);
    EXPECT_EQ(text.find('\n', pos), expected.find('\n', pos));
  }
  EXPECT_EQ(text.str(), expected);
}

// Edits in the ways an editor makes them, applied to a GapText and a std::string alike.
TEST(GapText, EditsReadLikeTheSameEditsOfAString) {
  struct Edit {
    const char* what;
    std::size_t pos, count;
    std::string_view text;  // a deletion's is a null view, as the editing model passes it
    int repeat;  // consecutive times, each at the end of the text the one before inserted
  };
  const std::string paste(40'000, 'p');
  const std::vector<Edit> edits = {
      {"typing in the middle", 50'000, 0, "x", 300},
      {"backspacing what was typed", 50'299, 1, {}, 250},
      {"typing far before the gap", 10, 0, "ab", 40},
      {"typing far after the gap", 90'000, 0, "cd", 40},
      {"a paste longer than the gap", 20'000, 0, paste, 1},
      {"a selection across the gap replaced", 19'990, 30, "\n", 1},
      {"an edit near the end", 139'000, 5, "end", 1},
      {"a deletion of most of the text", 100, 130'000, {}, 1},
  };
  GapText text(long_text());
  std::string expected = long_text();
  std::uint32_t seed = 7;
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    std::size_t pos = edit.pos;
    for (int i = 0; i < edit.repeat; ++i) {
      const std::size_t at = std::min(pos, expected.size());
      const std::size_t count = std::min(edit.count, expected.size() - at);
      text.replace(at, count, edit.text);
      expected.replace(at, count, edit.text);
      pos = edit.count > 0 && edit.text.empty() ? at - std::min<std::size_t>(at, 1)
                                                : at + edit.text.size();
      if (i % 50 == 0) expect_reads(text, expected, seed++);
    }
    expect_reads(text, expected, seed++);
  }
}

TEST(GapText, TypingInALongTextKeepsItOutOfOnePieceUntilAsked) {
  GapText text(long_text());
  std::string expected = long_text();
  text.replace(10, 0, "x");
  expected.replace(10, 0, "x");
  EXPECT_FALSE(text.contiguous());
  EXPECT_FALSE(text.copied());
  EXPECT_EQ(text.str(), expected);
  EXPECT_TRUE(text.copied());
  // The next edit drops the copy str() made: a later str() shows that edit too.
  text.replace(11, 0, "y");
  expected.replace(11, 0, "y");
  EXPECT_FALSE(text.copied());
  EXPECT_EQ(text.str(), expected);
  // Short texts and edits near the end stay in one piece.
  GapText short_text("abc");
  short_text.replace(1, 1, "XY");
  EXPECT_TRUE(short_text.contiguous());
  EXPECT_EQ(short_text, "aXYc");
  GapText tail_edit(long_text());
  tail_edit.replace(tail_edit.size() - 3, 1, "z");
  EXPECT_TRUE(tail_edit.contiguous());
}

TEST(GapText, CopiesAndMovesKeepTheText) {
  GapText text(long_text());
  text.replace(500, 3, "copy me");
  const std::string expected = text.str();
  GapText copy = text;
  EXPECT_EQ(copy, text);
  EXPECT_TRUE(copy.contiguous());
  GapText moved = std::move(text);
  EXPECT_EQ(moved, expected);
  EXPECT_TRUE(text.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
  moved.replace(0, 0, "+");
  EXPECT_NE(moved, copy);
  std::ostringstream printed;
  printed << moved;
  EXPECT_EQ(printed.str(), "+" + expected);
}

// Readers on several threads asking for the text in one piece at once all see it whole.
TEST(GapText, OnePieceReadsOnManyThreads) {
  GapText text(long_text());
  std::string expected = long_text();
  text.replace(1000, 0, "typed");
  expected.replace(1000, 0, "typed");
  std::vector<std::thread> readers;
  std::vector<int> agreed(4, 0);
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&, t] { agreed[t] = text.str() == expected; });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(agreed, std::vector<int>(4, 1));
}

}  // namespace

// Text read from the same GapText (a piece, a view, its copy in one piece) goes in whole, even
// when the edit moves the bytes it was read from or grows the storage under it.
TEST(GapText, TextReadFromItselfGoesInWhole) {
  enum class From { Piece, View, OnePiece };
  for (const From from : {From::Piece, From::View, From::OnePiece}) {
    GapText text(long_text());
    std::string expected = long_text();
    text.replace(40'000, 0, "x");
    expected.replace(40'000, 0, "x");
    std::string scratch;
    const std::string_view read = from == From::Piece  ? text.pieces()[0].substr(100, 30'000)
                                  : from == From::View ? text.view(100, 30'000, scratch)
                                                       : std::string_view(text.str()).substr(100);
    const std::string copied(read);
    text.replace(60'000, 2, read);
    expected.replace(60'000, 2, copied);
    EXPECT_EQ(text, expected) << static_cast<int>(from);
  }
}

}  // namespace vy
