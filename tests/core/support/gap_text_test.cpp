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

// A text of `bytes` bytes in lines, for the edits below.
std::string text_of(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i) text += "row " + std::to_string(i) + " ünï\n";
  return text;
}

// Typing in a long text moves bytes in proportion to the keys and to how far the edits moved,
// never the whole text per key: at the end, before its last line feed, at its start, in its
// middle, and on after the gap reached the end and became the storage's spare room.
TEST(GapText, TypingMovesBytesInProportionToTheKeysWhereverItIs) {
  const std::string start = text_of(1'000'000);
  constexpr int kKeys = 60'000;
  struct Case {
    const char* where;
    std::size_t at;  // from the start, or (from_end) before the end
    bool from_end;
  };
  const std::vector<Case> cases = {
      {"at the very end", 0, true},
      {"before the last line feed", 1, true},
      {"at the start", 0, false},
      {"in the middle", 500'000, false},
      {"just before the end, where a gap reaches the end", 20'000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    GapText text(start);
    std::string expected = start;
    std::size_t pos = c.from_end ? start.size() - c.at : c.at;
    for (int key = 0; key < kKeys; ++key) {
      // Mostly typing, now and then a backspace, as a user types.
      if (key % 7 == 6) {
        --pos;
        text.replace(pos, 1, {});
        expected.erase(pos, 1);
      } else {
        const std::string typed(1, static_cast<char>('a' + key % 26));
        text.replace(pos, 0, typed);
        expected.insert(pos, typed);
        ++pos;
      }
    }
    expect_reads(text, expected, 11);
    // A few moves of the text for a new gap or more room, never one per key.
    EXPECT_LE(text.moved_bytes(), 6 * start.size()) << text.moved_bytes();
  }
}

// A gap that reaches the end becomes the storage's spare room: the text is in one piece, and
// typing on at the end or far from it reads like a string.
TEST(GapText, AGapThatReachesTheEndLeavesOnePieceAndTypingGoesOn) {
  const std::string start = text_of(200'000);
  GapText text(start);
  std::string expected = start;
  const std::size_t at = start.size() - 20'000;
  for (std::size_t i = 0; i < 20'000; ++i) {
    // The selection to the end replaced, one byte at a time: the gap ends at the text's end.
    text.replace(at + i, 1, "y");
    expected.replace(at + i, 1, "y");
  }
  EXPECT_TRUE(text.contiguous());
  expect_reads(text, expected, 3);
  text.replace(expected.size(), 0, "tail");
  expected += "tail";
  text.replace(10, 0, "head");
  expected.insert(10, "head");
  EXPECT_FALSE(text.contiguous());
  expect_reads(text, expected, 4);
  // Edits within the last 16 KiB are made in place, moving at most those bytes each.
  EXPECT_LE(text.moved_bytes(), 4 * start.size() + 20'002 * std::size_t{16 * 1024});
}

// Edits that move the gap back and forth across it move the bytes between the two places only.
TEST(GapText, MovesAcrossTheGapMoveOnlyTheBytesBetween) {
  const std::string start = text_of(400'000);
  GapText text(start);
  std::string expected = start;
  text.replace(100'000, 0, "a");
  expected.insert(100'000, "a");
  const std::size_t opened = text.moved_bytes();
  for (int round = 0; round < 20; ++round) {
    // Forth across 1,000 bytes and back.
    text.replace(101'001, 0, "b");
    expected.insert(101'001, "b");
    text.replace(100'001, 2, "cd");
    expected.replace(100'001, 2, "cd");
    // A selection across the gap's place replaced.
    text.replace(100'500, 700, "e");
    expected.replace(100'500, 700, "e");
    text.replace(100'500, 1, std::string(700, 'f'));
    expected.replace(100'500, 1, std::string(700, 'f'));
  }
  expect_reads(text, expected, 5);
  EXPECT_LE(text.moved_bytes() - opened, 20u * 4 * 2'000);
}

// Random edits anywhere, of random lengths, some near the last ones and some far, read like the
// same edits of a string all along.
TEST(GapText, RandomEditsReadLikeTheSameEditsOfAString) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{5'000}, std::size_t{120'000}}) {
    SCOPED_TRACE(size);
    GapText text(text_of(size));
    std::string expected = text_of(size);
    std::uint32_t seed = 12345 + static_cast<std::uint32_t>(size);
    const auto next = [&] {
      seed = seed * 1103515245 + 12345;
      return seed >> 8;
    };
    std::size_t pos = 0;
    for (int edit = 0; edit < 4'000; ++edit) {
      const std::uint32_t kind = next() % 10;
      if (kind < 2 || expected.empty()) {
        pos = expected.empty() ? 0 : next() % (expected.size() + 1);  // a jump
      } else if (kind < 6) {
        pos = std::min(expected.size(), pos + next() % 40);  // a step on
      } else {
        pos -= std::min<std::size_t>(pos, next() % 40);  // a step back
      }
      const std::size_t count =
          std::min<std::size_t>(expected.size() - pos, next() % 3 == 0 ? next() % 300 : 0);
      const std::size_t length = next() % 5 == 0 ? next() % 20'000 : next() % 4;
      std::string inserted(length, 'q');
      for (std::size_t i = 0; i < length; ++i) inserted[i] = static_cast<char>('a' + next() % 26);
      text.replace(pos, count, inserted);
      expected.replace(pos, count, inserted);
      pos += length;
      if (edit % 250 == 0) expect_reads(text, expected, seed);
    }
    expect_reads(text, expected, seed);
  }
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
