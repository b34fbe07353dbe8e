#include "core/process/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/process/capped_output.h"

namespace vy {
namespace {

// Feeds the input in chunks of every size from 1 to its length, so each line end and multi-byte
// sequence also falls across a chunk boundary.
std::vector<std::vector<std::string>> split_all_ways(const std::string& input) {
  std::vector<std::vector<std::string>> results;
  for (size_t chunk = 1; chunk <= input.size(); ++chunk) {
    LineReader reader;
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
  };
  for (const auto& c : cases) {
    for (const auto& lines : split_all_ways(c.input)) EXPECT_EQ(lines, c.lines) << c.input;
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

}  // namespace
}  // namespace vy
