#include "app/components/text_editing/row_lengths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/components/text_editing/text_offsets.h"

namespace vy::app {
namespace {

RowLengths lengths_of(const std::string& text) {
  const std::vector<std::size_t> starts = line_start_offsets(text);
  return RowLengths(text, starts);
}

struct RowEdit {
  std::size_t first;
  std::size_t old_rows;
  std::vector<std::uint32_t> counts;
  std::size_t widest;  // the widest row after the edit
};

struct RowLengthsCase {
  const char* name;
  std::string text;
  std::vector<RowEdit> edits;
};

class RowLengthsEdits : public ::testing::TestWithParam<RowLengthsCase> {};

TEST_P(RowLengthsEdits, KeepTheWidestRow) {
  RowLengths lengths = lengths_of(GetParam().text);
  for (const RowEdit& edit : GetParam().edits) {
    lengths.replace_rows(edit.first, edit.old_rows, edit.counts);
    EXPECT_EQ(lengths.widest_row(), edit.widest);
    std::uint32_t longest = 0;
    for (std::size_t row = 0; row < lengths.rows(); ++row)
      longest = std::max<std::uint32_t>(longest, lengths.characters(row));
    EXPECT_EQ(lengths.characters(lengths.widest_row()), longest);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowLengthsEdits,
    ::testing::Values(
        // A character typed into the widest row and taken out again: it stays the widest.
        RowLengthsCase{"TypedBackInTheWidestRow",
                       "abcd\nabc\nabc\nab",
                       {{0, 1, {5}, 0}, {0, 1, {4}, 0}, {0, 1, {5}, 0}, {0, 1, {4}, 0}}},
        // The widest row shortened below another: the longest of the others takes its place.
        RowLengthsCase{"ShortenedBelowAnother", "abcd\nab\nabc\na", {{0, 1, {1}, 2}}},
        // Shortened to a tie: a row of that length, the edited one.
        RowLengthsCase{"ShortenedToATie", "abcd\nab\nabc\na", {{0, 1, {3}, 0}}},
        // The widest row split, joined with the next, and removed with its neighbours.
        RowLengthsCase{"SplitJoinedAndRemoved",
                       "abcdef\nab\nabcd\nabc",
                       {{0, 1, {2, 4}, 1}, {1, 2, {6}, 1}, {0, 3, {0}, 1}}},
        // An edit beside the widest row moves it with the rows added before it.
        RowLengthsCase{"RowsAddedBeforeIt", "a\nabcdef\nab", {{0, 1, {1, 1, 1}, 3}}}),
    [](const ::testing::TestParamInfo<RowLengthsCase>& info) {
      return std::string(info.param.name);
    });

// Random edits of random rows: the kept widest row is as long as the longest row every time.
TEST(RowLengths, TheWidestRowFollowsRandomRowEdits) {
  std::mt19937 random(7);
  RowLengths lengths = lengths_of("a\nbb\nccc\nd");
  std::vector<std::uint32_t> expected = {1, 2, 3, 1};
  for (int edit = 0; edit < 2000; ++edit) {
    const std::size_t first = random() % expected.size();
    const std::size_t old_rows = 1 + random() % std::min<std::size_t>(3, expected.size() - first);
    std::vector<std::uint32_t> counts(1 + random() % 3);
    for (std::uint32_t& count : counts) count = random() % 8;
    if (expected.size() - old_rows + counts.size() > 40) counts.resize(1);
    lengths.replace_rows(first, old_rows, counts);
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(first),
                   expected.begin() + static_cast<std::ptrdiff_t>(first + old_rows));
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(first), counts.begin(),
                    counts.end());
    ASSERT_EQ(lengths.rows(), expected.size());
    ASSERT_EQ(lengths.characters(lengths.widest_row()),
              *std::max_element(expected.begin(), expected.end()));
  }
}

}  // namespace
}  // namespace vy::app
