#include "core/process/line_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/process/capped_output.h"
#include "core/support/unicode.h"

namespace vy {
namespace {

// Feeds the input in chunks of every size from 1 to its length, so each line end and multi-byte
// sequence also falls across a chunk boundary.
std::vector<std::vector<std::string>> split_all_ways(
    const std::string& input, size_t max_chars = LineReader::kDefaultMaxLineChars) {
  std::vector<std::vector<std::string>> results;
  for (size_t chunk = 1; chunk <= input.size(); ++chunk) {
    LineReader reader(max_chars);
    std::vector<std::string> lines;
    auto sink = [&](std::string_view line) { lines.emplace_back(line); };
    for (size_t at = 0; at < input.size(); at += chunk) reader.feed(input.substr(at, chunk), sink);
    reader.finish(sink);
    results.push_back(std::move(lines));
  }
  return results;
}

TEST(LineReader, SplitsLinesWhateverTheChunking) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a\nb\n", {"a", "b"}},
      {"crlf\r\nnext\r\n", {"crlf", "next"}},
      {"last without end", {"last without end"}},
      {"\n\n", {"", ""}},
      {"x\r\r\n", {"x\r"}},                // only the CR right before LF is a line end
      {"tail\r", {"tail\r"}},              // no LF, nothing to strip
      {"caf\xC3\xA9\n", {"caf\xC3\xA9"}},  // valid multi-byte text passes unchanged
      {"bad\xFF\xFEok\nafter\n", {"bad\xEF\xBF\xBD\xEF\xBF\xBDok", "after"}},
      {"cut \xE2\x82\n", {"cut \xEF\xBF\xBD"}},  // a truncated sequence is one U+FFFD
      // Past the first 32 bytes of a chunk, and after an ASCII line in the same chunk.
      {std::string(40, 'a') + "\nplain\n" + std::string(40, 'b') + "\xFF\n",
       {std::string(40, 'a'), "plain", std::string(40, 'b') + "\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    for (const auto& lines : split_all_ways(c.input)) EXPECT_EQ(lines, c.lines) << c.input;
  }
}

TEST(LineReader, LongLinesKeepTheirNewestCharacters) {
  struct Case {
    std::string input;
    std::vector<std::string> lines;
  };
  const std::string e = "\xC3\xA9";  // é, two bytes
  const std::vector<Case> cases = {
      {"abcdefgh\nxy\n", {"defgh", "xy"}},
      {"abcde\r\n", {"abcde"}},  // the CR is the line end, not a sixth character
      {"abcdefg\r\n", {"cdefg"}},
      {"abcdefg\r", {"defg\r"}},  // no line feed: the CR is text
      {"abcdefghij", {"fghij"}},  // the last line, without a line end
      {e + e + e + e + e + e + e + "\n", {e + e + e + e + e}},
      {"abc" + e + e + e + e + "\n", {"c" + e + e + e + e}},
      {"abcdef\xFF\xFEz\n", {"ef\xEF\xBF\xBD\xEF\xBF\xBDz"}},  // U+FFFD counts as one
      {"abcdefgh\xE2\x82\n", {"efgh\xEF\xBF\xBD"}},            // a cut sequence too
      {"abcdefgh\xE2\x82\xAC\n", {"efgh\xE2\x82\xAC"}},
  };
  for (const auto& c : cases) {
    for (const auto& lines : split_all_ways(c.input, 5)) EXPECT_EQ(lines, c.lines) << c.input;
  }
}

// The bounded reader gives what a capture of the whole line would keep: the line's newest
// characters. Checked against an unbounded reader on random streams in random chunks.
TEST(LineReader, BoundedLinesEqualTheTailOfUnboundedOnes) {
  const std::vector<std::string> atoms = {"a",    "b",        "\n",           "\r",
                                          "\r\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                          "\xFF", "\xE2\x82", "\x80"};
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string input;
    const int length = std::uniform_int_distribution<int>(0, 400)(random);
    for (int i = 0; i < length; ++i) {
      const int pick = std::uniform_int_distribution<int>(0, 30)(random);
      input += atoms[pick < static_cast<int>(atoms.size()) ? pick : pick % 2];
    }
    const size_t max_chars = std::uniform_int_distribution<size_t>(0, 40)(random);
    std::vector<std::string> expected;
    uint64_t expected_dropped = 0;
    LineReader unbounded(SIZE_MAX);
    auto keep_tail = [&](std::string_view line) {
      std::vector<char32_t> chars = code_points(line);
      size_t drop = chars.size() > max_chars ? chars.size() - max_chars : 0;
      expected_dropped += drop;
      std::string tail;
      for (size_t i = drop; i < chars.size(); ++i) append_utf8(tail, chars[i]);
      expected.push_back(tail);
    };
    unbounded.feed(input, keep_tail);
    unbounded.finish(keep_tail);

    LineReader bounded(max_chars);
    std::vector<std::string> lines;
    auto sink = [&](std::string_view line) { lines.emplace_back(line); };
    for (size_t at = 0; at < input.size();) {
      size_t chunk = std::uniform_int_distribution<size_t>(1, 64)(random);
      bounded.feed(std::string_view(input).substr(at, chunk), sink);
      at += chunk;
    }
    bounded.finish(sink);
    EXPECT_EQ(lines, expected) << "round " << round;
    EXPECT_EQ(bounded.dropped_chars(), expected_dropped) << "round " << round;
  }
}

TEST(CappedOutput, KeepsTheNewestCharacters) {
  CappedOutput out(5);
  out.append_line("ab");
  EXPECT_EQ(out.text(), "ab\n");
  out.append_line("cd");
  EXPECT_EQ(out.text(), "b\ncd\n");  // the front may fall inside a line
  out.append_line("\xC3\xA9");       // é counts as one character
  EXPECT_EQ(out.text(), "cd\n\xC3\xA9\n");
  EXPECT_EQ(out.char_count(), 5u);

  std::string accents;
  for (int i = 0; i < 20; ++i) accents += "\xC3\xA9";
  CappedOutput wide(10);
  wide.append_line("ab" + accents);
  EXPECT_EQ(wide.text(), accents.substr(22) + "\n");  // nine é kept whole, never half a character
  EXPECT_EQ(wide.char_count(), 10u);

  CappedOutput big(120'000);
  std::string line(99, 'x');
  for (int i = 0; i < 10'000; ++i) big.append_line(line + std::to_string(i % 10));
  EXPECT_EQ(big.char_count(), 120'000u);
  EXPECT_EQ(big.text().size(), 120'000u);
  EXPECT_TRUE(big.text().ends_with("x9\n"));
  EXPECT_EQ(big.take().size(), 120'000u);
  EXPECT_EQ(big.text(), "");
}

// The newest characters of everything appended, counted the slow way.
std::string newest_chars(const std::string& all, size_t max_chars) {
  size_t start = all.size();
  for (size_t chars = 0; start > 0 && chars < max_chars;) {
    --start;
    if ((static_cast<unsigned char>(all[start]) & 0xC0) != 0x80) ++chars;
  }
  return all.substr(start);
}

TEST(CappedOutput, MixedRunsOfAsciiAndMultiByteTextKeepExactlyTheNewestCharacters) {
  const std::vector<std::string> lines = {
      std::string(45, 'x'), "\xC3\xA9t\xC3\xA9", std::string(70, 'y') + "\xE2\x82\xAC", "short",
      std::string(33, 'z') + "\xF0\x9F\x98\x80" + std::string(33, 'z')};
  CappedOutput out(100);
  std::string all;
  for (int round = 0; round < 400; ++round) {
    const std::string& line = lines[(round * 7 + round / 5) % lines.size()];
    out.append_line(line);
    all += line + "\n";
    ASSERT_EQ(out.text(), newest_chars(all, 100)) << "after " << round + 1 << " lines";
  }
  EXPECT_EQ(out.char_count(), 100u);
}

}  // namespace
}  // namespace vy
