// The text input's wrapping rule.

#include "app/components/text_editing/text_wrap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

using Starts = std::vector<std::size_t>;

// ASCII is 10 px a character, characters outside the Basic Multilingual Plane 60 px, the others 20
// px; "AV" kerns 2 px tighter. Each piece is measured by itself, as a fresh shaping would.
float advance(char32_t c) {
  return c < 0x80 ? 10.f : c >= 0x10000 ? 60.f : 20.f;
}

class FakeMeasure : public WrapMeasure {
 public:
  explicit FakeMeasure(std::string_view text, bool estimates = false)
      : text_(text), estimates_(estimates) {}
  float width(std::size_t start, std::size_t end) override {
    ++measured;
    return piece_width(text_.substr(start, end - start));
  }
  // As one shaping of the whole text gives it: kerning across the piece's start counts.
  std::optional<float> estimated_width(std::size_t start, std::size_t end) override {
    if (!estimates_) return std::nullopt;
    return piece_width(text_.substr(0, end)) - piece_width(text_.substr(0, start));
  }
  float estimate_tolerance() const override { return 2; }
  int measured = 0;

 private:
  static float piece_width(std::string_view piece) {
    float width = 0;
    char32_t previous = 0;
    for (char32_t c : code_points(piece)) {
      width += advance(c) - (previous == U'A' && c == U'V' ? 2.f : 0.f);
      previous = c;
    }
    return width;
  }
  std::string_view text_;
  bool estimates_;
};

Starts wrap(std::string_view text, float width) {
  FakeMeasure measure(text);
  return wrap_line_starts(text, width, measure);
}

TEST(TextWrap, Table) {
  struct Case {
    const char* name;
    std::string text;
    float width;
    Starts starts;
  };
  const std::vector<Case> cases{
      {"empty text", "", 100, {0}},
      {"fits", "hello", 100, {0}},
      {"breaks after the last space", "aaa bbb ccc", 80, {0, 8}},
      {"a space that overflows stays at the line's end", "aaaa bb", 40, {0, 5}},
      {"a word without space breaks between clusters", "abcdefghij", 50, {0, 5}},
      {"a long word after a space starts its own line", "ab cdefghijkl", 50, {0, 3, 8}},
      {"a cluster wider than the width takes a line alone", "\U0001F600\U0001F600a", 48, {0, 4, 8}},
      {"narrower than 48 px wraps at 48", "abcdefghij", 10, {0, 4, 8}},
      {"clusters of 30 px are never cut",
       "ae\u0301e\u0301e\u0301e\u0301e\u0301",
       48,
       {0, 4, 7, 10, 13}},
      {"line feed, return and tab are white space and force nothing", "ab\ncd\tef\rgh", 60, {0, 6}},
      {"the kerned pair still fits", "AVAVA", 48, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap(c.text, c.width), c.starts) << c.name;
}

// With estimates from one shaping, pieces are measured only near a break, and the breaks are the
// same.
TEST(TextWrap, EstimatesGiveTheSameBreaksWithFewMeasurements) {
  const std::vector<std::string> pieces{"a", "A", "V", " ", "\u00E9", "e\u0301", "\t", "\n", "  "};
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_real_distribution<float> width(0, 200);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += pieces[pick(random)];
    const float wrap_width = width(random);
    FakeMeasure exact(text);
    FakeMeasure estimated(text, true);
    ASSERT_EQ(wrap_line_starts(text, wrap_width, estimated),
              wrap_line_starts(text, wrap_width, exact))
        << ::testing::PrintToString(text) << " at " << wrap_width;
    EXPECT_LE(estimated.measured, exact.measured);
  }
  const std::string long_text(2000, 'x');
  FakeMeasure estimated(long_text, true);
  const Starts starts = wrap_line_starts(long_text, 300, estimated);
  EXPECT_EQ(starts.size(), 67u);
  EXPECT_LT(estimated.measured, 300);  // not one per cluster
}

}  // namespace
}  // namespace vy::app
