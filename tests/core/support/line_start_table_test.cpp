// The line-start table against the starts found by scanning the text again after every edit:
// random edits far apart and close together, growing and shrinking the text, adding and removing
// lines, with reads between them.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/support/line_start_table.h"

namespace vy {
namespace {

std::vector<std::size_t> scanned_starts(const std::string& text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

TEST(LineStartTable, FollowsRandomEditsOfItsText) {
  std::mt19937 random(11);
  std::string text = "alpha\nbeta\n\ngamma\ndelta\n";
  LineStartTable table(scanned_starts(text));
  for (int round = 0; round < 2000; ++round) {
    const std::size_t a = random() % (text.size() + 1);
    const std::size_t b = std::min(text.size(), a + random() % 4);
    std::string inserted(random() % 3, "x\n"[random() % 2]);
    // The starts of the replaced bytes go, the inserted text's come in, later ones move.
    const std::size_t first = table.upper_bound(a);
    const std::size_t last = table.upper_bound(b);
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < inserted.size(); ++i) {
      if (inserted[i] == '\n') added.push_back(a + i + 1);
    }
    table.replace(first, last, added, inserted.size() - (b - a));
    text.replace(a, b - a, inserted);
    const std::vector<std::size_t> expected = scanned_starts(text);
    ASSERT_EQ(table.view().to_vector(), expected) << "round " << round;
    const std::size_t probe = random() % (text.size() + 1);
    ASSERT_EQ(table.upper_bound(probe),
              static_cast<std::size_t>(std::upper_bound(expected.begin(), expected.end(), probe) -
                                       expected.begin()));
    ASSERT_EQ(table.lower_bound(probe),
              static_cast<std::size_t>(std::lower_bound(expected.begin(), expected.end(), probe) -
                                       expected.begin()));
  }
}

TEST(LineStartTable, AViewOfAPlainListReadsItAsItIs) {
  const std::vector<std::size_t> starts{0, 4, 9};
  const LineStarts view(starts);
  EXPECT_EQ(view.size(), 3u);
  EXPECT_EQ(view[2], 9u);
  EXPECT_EQ(view.upper_bound(4), 2u);
  EXPECT_EQ(view.first(2).to_vector(), (std::vector<std::size_t>{0, 4}));
  EXPECT_EQ(view, LineStarts(std::vector<std::size_t>{0, 4, 9}));
}

}  // namespace
}  // namespace vy
