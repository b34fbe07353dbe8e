// The line diff and its hunks: the documented examples, and agreement with the full-table
// computation on random texts.

#include "app/proposal_diff/line_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/proposal_diff/full_table_line_diff.h"

namespace vy::app {
namespace {

constexpr auto U = DiffLineKind::Unchanged;
constexpr auto A = DiffLineKind::Added;
constexpr auto R = DiffLineKind::Removed;
constexpr std::optional<std::uint32_t> none;

DiffLine line(DiffLineKind kind, std::string text, std::optional<std::uint32_t> old_line,
              std::optional<std::uint32_t> new_line) {
  return DiffLine{old_line, new_line, std::move(text), kind};
}

std::vector<std::string> texts_of(const std::vector<DiffLine>& lines) {
  std::vector<std::string> texts;
  for (const DiffLine& l : lines) texts.push_back(l.text);
  return texts;
}

TEST(LineDiff, SplitsAtLfAndCrLfWithoutAnEmptyLastLine) {
  using Texts = std::vector<std::string>;
  const std::vector<std::pair<std::string, Texts>> cases{
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\r", {"a\rb\r"}},  // a CR without LF stays in its line, also at the end
      {"\r\n\r\n", {"", ""}},
      {"a\r\r\nb", {"a\r", "b"}},  // only the CR right before the LF goes
  };
  for (const auto& [text, lines] : cases) {
    const std::vector<DiffLine> diff = line_diff("", text);
    EXPECT_EQ(texts_of(diff), lines) << text;
    for (const DiffLine& l : diff) EXPECT_EQ(l.kind, A);
  }
}

TEST(LineDiff, AddedLinesComeBeforeRemovedLinesInARun) {
  EXPECT_EQ(line_diff("x\na\nb\n", "x\nc\nd\n"),
            (std::vector<DiffLine>{line(U, "x", 1, 1), line(A, "c", none, 2), line(A, "d", none, 3),
                                   line(R, "a", 2, none), line(R, "b", 3, none)}));
}

TEST(LineDiff, TextsWithoutACommonLineGiveAllNewLinesThenAllOldLines) {
  EXPECT_EQ(
      line_diff("a\nb\n", "c\nd\ne\n"),
      (std::vector<DiffLine>{line(A, "c", none, 1), line(A, "d", none, 2), line(A, "e", none, 3),
                             line(R, "a", 1, none), line(R, "b", 2, none)}));
}

TEST(LineDiff, EqualLineListsGiveOnlyUnchangedLines) {
  const std::vector<DiffLine> expected{line(U, "a", 1, 1), line(U, "", 2, 2), line(U, "a", 3, 3)};
  EXPECT_EQ(line_diff("a\n\na\n", "a\n\na\n"), expected);
  // Line ends and a final LF are not part of the lines.
  EXPECT_EQ(line_diff("a\r\n\r\na\r\n", "a\n\na"), expected);
  EXPECT_TRUE(build_hunks(line_diff("a\r\n\r\na\r\n", "a\n\na")).empty());
}

TEST(LineDiff, DocumentedExampleOfTwoHunks) {
  const std::vector<DiffLine> lines = line_diff("1\n2\n3\n4\n5\n", "1\nX\n3\n4\nY\n");
  EXPECT_EQ(lines,
            (std::vector<DiffLine>{line(U, "1", 1, 1), line(A, "X", none, 2), line(R, "2", 2, none),
                                   line(U, "3", 3, 3), line(U, "4", 4, 4), line(A, "Y", none, 5),
                                   line(R, "5", 5, none)}));
  EXPECT_EQ(build_hunks(lines), (std::vector<DiffHunk>{{0, 1, 3}, {1, 5, 7}}));
}

TEST(LineDiff, SwappedLines) {
  const std::vector<DiffLine> lines = line_diff("a\nb\n", "b\na\n");
  EXPECT_EQ(lines, (std::vector<DiffLine>{line(A, "b", none, 1), line(U, "a", 1, 2),
                                          line(R, "b", 2, none)}));
  EXPECT_EQ(build_hunks(lines), (std::vector<DiffHunk>{{0, 0, 1}, {1, 2, 3}}));
}

// The walk starts at the end of both texts: the line kept is the old one against the last new one.
TEST(LineDiff, ARepeatedLineIsMatchedFromTheEnd) {
  EXPECT_EQ(line_diff("a\n", "a\na\n"),
            (std::vector<DiffLine>{line(A, "a", none, 1), line(U, "a", 1, 2)}));
  EXPECT_EQ(line_diff("a\na\n", "a\n"),
            (std::vector<DiffLine>{line(R, "a", 1, none), line(U, "a", 2, 1)}));
}

TEST(LineDiff, EmptySides) {
  EXPECT_TRUE(line_diff("", "").empty());
  EXPECT_TRUE(build_hunks({}).empty());

  const std::vector<DiffLine> added = line_diff("", "a\nb\nc");
  EXPECT_EQ(added, (std::vector<DiffLine>{line(A, "a", none, 1), line(A, "b", none, 2),
                                          line(A, "c", none, 3)}));
  EXPECT_EQ(build_hunks(added), (std::vector<DiffHunk>{{0, 0, 3}}));

  const std::vector<DiffLine> removed = line_diff("a\nb\n", "");
  EXPECT_EQ(removed, (std::vector<DiffLine>{line(R, "a", 1, none), line(R, "b", 2, none)}));
  EXPECT_EQ(build_hunks(removed), (std::vector<DiffHunk>{{0, 0, 2}}));
}

TEST(BuildHunks, CutsInsertionsDeletionsAndReplacements) {
  const std::vector<DiffLine> lines = line_diff("k\nd\nk\nr\nk\n", "i\nk\nk\nR\nk\n");
  ASSERT_EQ(lines.size(), 7u);
  const std::vector<DiffHunk> hunks = build_hunks(lines);
  ASSERT_EQ(hunks, (std::vector<DiffHunk>{{0, 0, 1}, {1, 2, 3}, {2, 4, 6}}));
  EXPECT_EQ(lines[0].kind, A);  // insertion
  EXPECT_EQ(lines[2].kind, R);  // deletion
  EXPECT_EQ(lines[4].kind, A);  // replacement, addition first
  EXPECT_EQ(lines[5].kind, R);
}

// Random texts over a few line texts (repeats, blank lines, a look-alike with a trailing CR), with
// LF and CR LF ends mixed and the final LF sometimes missing.
std::string random_text(std::mt19937& random, std::size_t max_lines) {
  static const std::vector<std::string> vocabulary{"a", "b", "", "c", "a ", "b\r"};
  std::uniform_int_distribution<std::size_t> count(0, max_lines);
  std::uniform_int_distribution<std::size_t> pick(0, vocabulary.size() - 1);
  std::bernoulli_distribution crlf(0.3);
  std::bernoulli_distribution final_end(0.7);
  const std::size_t lines = count(random);
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += vocabulary[pick(random)];
    if (i + 1 < lines || final_end(random)) text += crlf(random) ? "\r\n" : "\n";
  }
  return text;
}

TEST(LineDiff, AgreesWithTheFullTableOnRandomTexts) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 4000; ++round) {
    const std::size_t max_lines = round < 2000 ? 8 : 40;
    const std::string old_text = random_text(random, max_lines);
    std::string new_text = random_text(random, max_lines);
    // Every third pair shares its tail, so the common suffix is cut often.
    if (round % 3 == 0) new_text += old_text;
    const std::vector<DiffLine> lines = line_diff(old_text, new_text);
    ASSERT_EQ(lines, reference::full_table_line_diff(old_text, new_text))
        << "old: " << ::testing::PrintToString(old_text)
        << "\nnew: " << ::testing::PrintToString(new_text);
  }
}

}  // namespace
}  // namespace vy::app
