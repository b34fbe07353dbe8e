// Row texts against the whole texts: the rows their line diff shows are those of the whole texts'
// diff, for every change and whatever is known of the bytes the texts share, while a long line is
// held by a few kilobytes.

#include "app/components/diff_view/diff_row_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/proposal_diff/line_diff.h"

namespace vy::app {
namespace {

constexpr std::size_t kRows = 400;

// What the rows of a diff show: each line as far as a row shows it.
std::vector<DiffLine> shown(std::vector<DiffLine> lines) {
  for (DiffLine& line : lines) line.text = row_shown_text(line.text);
  return lines;
}

// How many bytes the texts share from the start and from the end, the ends not overlapping.
std::pair<std::size_t, std::size_t> shared_ends(std::string_view a, std::string_view b) {
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t head = 0;
  while (head < shorter && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < shorter - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  return {head, tail};
}

// The rows of the row texts against those of the whole texts, for every amount known of the
// shared ends: none, all, or part of either.
void expect_same_rows(const std::string& saved, const std::string& text) {
  const std::vector<DiffLine> whole = shown(line_diff_head(saved, text, kRows));
  const auto [head, tail] = shared_ends(saved, text);
  const std::vector<std::pair<std::size_t, std::size_t>> known = {
      {0, 0}, {head, 0}, {0, tail}, {head, tail}, {head / 2, tail / 2}};
  for (const auto& [h, t] : known) {
    SCOPED_TRACE("head " + std::to_string(h) + ", tail " + std::to_string(t));
    auto [saved_rows, text_rows] = row_texts_of(saved, text, h, t);
    EXPECT_EQ(shown(line_diff_head(saved_rows, text_rows, kRows)), whole);
  }
}

TEST(DiffRowTextsTest, RowsAreThoseOfTheWholeTexts) {
  const std::string big(1'000'000, 'x');
  const std::string near = std::string(kRowShownBytes + 1, 'n');  // kept whole
  const std::string over = std::string(kRowShownBytes + 2, 'o');  // the shortest marked line
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "\xc3\xa9";  // é: the cut falls inside a character
  std::string many;
  for (int i = 1; i <= 1000; ++i) many += "line " + std::to_string(i) + "\n";
  // Two long lines of one length and the same first kilobytes, differing near their ends.
  const std::string twin_a = std::string(5000, 't') + "a";
  const std::string twin_b = std::string(5000, 't') + "b";
  const std::vector<std::tuple<const char*, std::string, std::string>> cases = {
      {"typed at the end of one long line", big, big + "yy"},
      {"typed at the start of one long line", big, "yy" + big},
      {"typed in the middle of one long line", big,
       big.substr(0, 500'000) + "y" + big.substr(500'000)},
      {"a long line's end changed, its shown part not", big, big.substr(0, 999'999) + "z"},
      {"a change at the start of lines", "a\n" + big + "\nc\n", "b\n" + big + "\nc\n"},
      {"a change in the middle of lines", "a\n" + big + "\nc\n" + big + "\n",
       "a\n" + big + "\nC\n" + big + "\n"},
      {"a change at the end of lines", "a\n" + big + "\nc", "a\n" + big + "\nc d"},
      {"a long line moved", "a\n" + big + "\nb\nc\n", "a\nb\nc\n" + big + "\n"},
      {"a long line doubled", big + "\n", big + "\n" + big + "\n"},
      {"twins of one length swapped", twin_a + "\n" + twin_b + "\n", twin_b + "\n" + twin_a + "\n"},
      {"a twin changed into the other", twin_a + "\n" + twin_b + "\n",
       twin_b + "\n" + twin_b + "\n"},
      {"lines about a row's length", near + "\n" + over + "\r\n", over + "\n" + near + "\r\n"},
      {"a CR kept whole before CR LF", near.substr(1) + "\r\r\n", near.substr(1) + "\r\n"},
      {"CR LF against LF", "a\r\n" + big + "\r\nb\r\n", "a\n" + big + "\nb\n"},
      {"a long unended last line ending in CR", "a\n" + big + "\r", "a\n" + big},
      {"a long line of wide characters", "a\n" + wide + "\nb", "a\n" + wide + "\nc"},
      {"more lines than the rows", many + big + "\n", "x\n" + many + big + "\n"},
      {"both empty", "", ""},
      {"saved empty", "", big},
      {"text emptied", big + "\n", ""},
      {"texts equal", "a\n" + big + "\nb\n", "a\n" + big + "\nb\n"},
      {"only line breaks", "\n\n\n", "\n\n"},
  };
  for (const auto& [name, saved, text] : cases) {
    SCOPED_TRACE(name);
    expect_same_rows(saved, text);
  }
}

// Texts of lines drawn from a few short and long ones (long ones that share their shown part, of
// the same length or not), the current text an edit of the saved one: the rows match every time.
TEST(DiffRowTextsTest, RowsOfManyEditedTextsAreThoseOfTheWholeTexts) {
  const std::string stem(kRowShownBytes + 100, 's');
  const std::vector<std::string> pieces = {
      "",         "a",        "b",         "a\r",        std::string(kRowShownBytes + 1, 'k'),
      stem + "1", stem + "2", stem + "22", stem + "1\r", std::string(kRowShownBytes + 101, 'q')};
  std::mt19937 random(64);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const auto lines = [&](std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(pieces[pick(pieces.size())]);
    return out;
  };
  const auto joined = [&](const std::vector<std::string>& parts, bool ended) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      out += parts[i];
      if (i + 1 < parts.size() || ended) out += '\n';
    }
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> saved = lines(pick(8));
    std::vector<std::string> text = saved;
    for (std::size_t edits = pick(3) + 1; edits > 0; --edits) {
      const std::size_t at = pick(text.size() + 1);
      switch (pick(3)) {
        case 0:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), pieces[pick(pieces.size())]);
          break;
        case 1:
          if (at < text.size()) text.erase(text.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          if (at < text.size()) text[at] += "y";
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    expect_same_rows(joined(saved, pick(2) == 0), joined(text, pick(2) == 0));
  }
}

// Many long lines alike (one length, one shown part, different ends) would take more comparing
// than both texts hold: the marking gives up, and the whole texts are diffed instead, their rows
// the same.
TEST(DiffRowTextsTest, LinesTooCostlyToTellApartLeaveTheWholeTexts) {
  std::string saved;
  for (char end = 'a'; end < 'k'; ++end) saved += std::string(5000, 'w') + end + "\n";
  const std::string text = saved + "x\n";
  RowTexts rows(saved.size(), text.size(), 0, 0);
  rows.add(TextSide::Saved, saved);
  rows.add(TextSide::Current, text);
  std::size_t compared = 0;
  const auto side = [&](TextSide s) {
    return std::string_view(s == TextSide::Saved ? saved : text);
  };
  EXPECT_EQ(rows.mark_long_lines([&](TextSide a_side, std::size_t a, TextSide b_side, std::size_t b,
                                     std::size_t length) {
    compared += length;
    return std::optional<bool>(side(a_side).substr(a, length) == side(b_side).substr(b, length));
  }),
            RowTexts::Marked::TooCostly);
  EXPECT_LE(compared, saved.size() + text.size());
  const auto [saved_rows, text_rows] = row_texts_of(saved, text, 0, 0);
  EXPECT_EQ(saved_rows, saved);
  EXPECT_EQ(text_rows, text);
}

// A long line costs its shown part and a mark, whether it changed or not.
TEST(DiffRowTextsTest, LongLinesAreHeldByTheirShownPart) {
  const std::string big(3'000'000, 'x');
  const std::string saved = "a\n" + big + "\n" + big + "\nb";
  const std::string text = "a\n" + big + "\n" + big + "y\nb";
  const auto [head, tail] = shared_ends(saved, text);
  const auto [saved_rows, text_rows] = row_texts_of(saved, text, head, tail);
  EXPECT_LT(saved_rows.size(), 3 * (kRowShownBytes + 20));
  EXPECT_LT(text_rows.size(), 3 * (kRowShownBytes + 20));
}

}  // namespace
}  // namespace vy::app
