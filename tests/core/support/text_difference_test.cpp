/*
 * Checks that difference_between gives the same answer for two GapTexts wherever the gap lies in
 * either. A table of small cases fixes the expected offsets, then random edits are compared with a
 * slow reference that works on plain strings. Equal texts give no value; otherwise the result
 * holds the length of the common start and where the differing bytes end in the old and in the new
 * text.
 */
#include "core/support/text_difference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

namespace vy {
namespace {

// The difference as a reader that compares byte by byte finds it.
std::optional<TextDifference> plainly(const std::string& a, const std::string& b) {
  if (a == b) return std::nullopt;
  std::size_t start = 0;
  while (start < a.size() && start < b.size() && a[start] == b[start]) ++start;
  std::size_t end = 0;
  // Counting the end only in what the start left keeps a byte from belonging to both: for "aaa"
  // and "aaaa", start is 3 and nothing of the first text remains, so end stays 0 and the result is
  // {3, 3, 4}.
  while (end < a.size() - start && end < b.size() - start &&
         a[a.size() - end - 1] == b[b.size() - end - 1]) {
    ++end;
  }
  return TextDifference{start, a.size() - end, b.size() - end};
}

// The text with its gap opened at `gap` (an edit there that changes nothing).
GapText with_gap_at(const std::string& text, std::size_t gap) {
  GapText out(text);
  // A gap at the text's end gets no edit, as no byte stands there to replace; the text stays as
  // constructed.
  if (gap < text.size()) out.replace(gap, 1, text.substr(gap, 1));
  return out;
}

TEST(TextDifference, FindsTheBytesBetweenTheCommonEnds) {
  struct Case {
    const char* name;
    std::string old_text, new_text;
    std::optional<TextDifference> expected;
  };
  const std::string big(10'000, 'x');
  const std::vector<Case> cases = {
      {"same", "a\nb\n", "a\nb\n", std::nullopt},
      {"both empty", "", "", std::nullopt},
      {"from empty", "", "abc", TextDifference{0, 0, 3}},
      {"to empty", "abc", "", TextDifference{0, 3, 0}},
      {"a line appended", "a\nb\n", "a\nb\nc\n", TextDifference{4, 4, 6}},
      {"a line prepended", "a\nb\n", "z\na\nb\n", TextDifference{0, 0, 2}},
      {"a byte changed", "abcdef", "abXdef", TextDifference{2, 3, 3}},
      // Repeated bytes: the common start is taken first, the end from what it leaves.
      {"one more of a run", "aaa", "aaaa", TextDifference{3, 3, 4}},
      {"one fewer of a run", "aaaa", "aaa", TextDifference{3, 4, 3}},
      {"in the middle of blocks", big + "1" + big, big + "22" + big,
       TextDifference{10'000, 10'001, 10'002}},
  };
  for (const Case& c : cases) {
    for (const std::size_t old_gap : {std::size_t{0}, c.old_text.size() / 2, c.old_text.size()}) {
      for (const std::size_t new_gap : {std::size_t{0}, c.new_text.size() / 3}) {
        EXPECT_EQ(
            difference_between(with_gap_at(c.old_text, old_gap), with_gap_at(c.new_text, new_gap)),
            c.expected)
            << c.name << " (gaps at " << old_gap << ", " << new_gap << ")";
      }
    }
  }
}

TEST(TextDifference, AgreesWithAByteByByteReadOnRandomEdits) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string old_text(random() % 20'000, 'a');
    for (char& c : old_text) c = "ab\n"[random() % 3];
    std::string new_text = old_text;
    const std::size_t at = old_text.empty() ? 0 : random() % old_text.size();
    // Clamped so that the cut never runs past the text; for an empty text it is 0.
    const std::size_t removed = std::min<std::size_t>(random() % 50, old_text.size() - at);
    new_text.replace(at, removed, std::string(random() % 50, "ab\n"[random() % 3]));
    const GapText a = with_gap_at(old_text, old_text.empty() ? 0 : random() % old_text.size());
    const GapText b = with_gap_at(new_text, new_text.empty() ? 0 : random() % new_text.size());
    // The edit's own position is no substitute for the reference: an 'a' inserted before an 'a'
    // moves the common start past it, and some edits change nothing.
    ASSERT_EQ(difference_between(a, b), plainly(old_text, new_text)) << "round " << round;
  }
}

}  // namespace
}  // namespace vy
