// The character counts of long rows: kept across random edits, they agree with counting the text
// afresh, for offsets and for the offset after a number of characters. The part of a long row that
// is shaped: what is shown with a piece on each side, and no more.

#include "app/components/code_input/long_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/components/text_editing/row_lengths.h"

namespace vy::app {
namespace {

// The rows of `text` as [start, length) pairs.
std::vector<std::pair<std::size_t, std::size_t>> rows_of(const std::string& text) {
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    rows.emplace_back(start, (end == std::string::npos ? text.size() : end) - start);
    if (end == std::string::npos) return rows;
    start = end + 1;
  }
}

TEST(RowCharacterCounts, FollowEditsAcrossRowsOfManyBlocks) {
  std::mt19937 random(5);
  const std::vector<std::string> pieces = {"a", "bc", "\xd1\x8f", "\xe6\x97\xa5", "\n", "xyz"};
  const auto text_of = [&](std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += pieces[random() % pieces.size()];
    return out;
  };
  // Long rows: few line breaks.
  std::string text;
  for (int i = 0; i < 6; ++i) text += std::string(9000 + random() % 5000, 'q') + text_of(40);
  GapText gap(text);
  RowCharacterCounts counts;
  for (int edit = 0; edit < 300; ++edit) {
    for (const auto& [start, length] : rows_of(text)) {
      const std::string_view row = std::string_view(text).substr(start, length);
      for (const std::size_t offset : {std::size_t{0}, length / 3, length / 2, length}) {
        // At a character start, as the input asks.
        std::size_t at = offset;
        while (at > 0 && at < length && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) --at;
        const std::size_t before = characters_in(row.substr(0, at));
        ASSERT_EQ(counts.before(gap, start, length, at), before) << edit;
        ASSERT_EQ(counts.offset_after(gap, start, length, before), at) << edit;
      }
      ASSERT_EQ(counts.offset_after(gap, start, length, characters_in(row) + 5), length);
    }
    // An edit at a character start somewhere, mostly near the rows' ends (typing).
    std::size_t at = random() % 3 == 0 ? random() % (text.size() + 1) : text.size() - random() % 20;
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
      --at;
    std::size_t end = std::min(text.size(), at + random() % 3);
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    const std::string inserted = text_of(random() % 4);
    text.replace(at, end - at, inserted);
    gap.replace(at, end - at, inserted);
    counts.edited(at, end, inserted.size());
  }
}

// The part covers what is shown with at least a piece of the row on each side (or up to the row's
// edge), starts and ends at whole pieces, and holds at most three pieces, and under a kilobyte,
// more than what is shown: a key at the end of a row of megabytes shapes a few hundred bytes more
// than the view shows, not kilobytes.
TEST(WholePiecesAround, CoverWhatIsShownWithAPieceOnEachSideAndNoMore) {
  constexpr std::size_t P = kShapedPiece;
  struct Case {
    std::size_t from, to, length;
    std::pair<std::size_t, std::size_t> part;
  };
  const std::vector<Case> cases = {
      {0, 100, 1'000'000, {0, 2 * P}},
      {P + 10, P + 90, 1'000'000, {0, 3 * P}},
      {10 * P, 10 * P + 150, 1'000'000, {9 * P, 12 * P}},
      {10 * P + 5, 11 * P + 5, 1'000'000, {9 * P, 13 * P}},
      // At the end of the row, where typing happens.
      {1'000'000 - 150, 1'000'000, 1'000'000, {(1'000'000 - 150) / P * P - P, 1'000'000}},
      {200'000 - 150, 200'000, 200'000, {(200'000 - 150) / P * P - P, 200'000}},
      {3'000'000 - 150, 3'000'000, 3'000'000, {(3'000'000 - 150) / P * P - P, 3'000'000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " of " << c.length);
    const auto [start, end] = whole_pieces_around(c.from, c.to, c.length);
    EXPECT_EQ(std::make_pair(start, end), c.part);
    EXPECT_EQ(start % P, 0U);
    EXPECT_TRUE(end == c.length || end % P == 0);
    EXPECT_TRUE(start == 0 || start + P <= c.from);
    EXPECT_TRUE(end == c.length || end >= c.to + P);
    EXPECT_LE(end - start, c.to - c.from + 3 * P);
    EXPECT_LE(end - start, c.to - c.from + 1024);
  }
}

}  // namespace
}  // namespace vy::app
