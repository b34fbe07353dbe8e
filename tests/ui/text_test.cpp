#include <gtest/gtest.h>

#include "fn_view.h"

using namespace vy::ui;

namespace {

class TextSystemTest : public ::testing::Test {
 protected:
  TestApp t;
  TextSystem& ts = t.app().text_system();
  std::shared_ptr<ShapedLine> shape(const std::string& s,
                                    const std::string& family = "DejaVu Sans") {
    TextRun run;
    run.len = s.size();
    run.font.family = family;
    return ts.shape_line(s, 16, {run});
  }
};

}  // namespace

TEST_F(TextSystemTest, AsciiQueriesUseByteOffsets) {
  auto line = shape("hello");
  ASSERT_GT(line->width(), 20);
  EXPECT_FLOAT_EQ(line->x_for_index(0), 0);
  float prev = 0;
  for (size_t i = 1; i <= 5; ++i) {
    EXPECT_GT(line->x_for_index(i), prev) << i;
    prev = line->x_for_index(i);
  }
  EXPECT_FLOAT_EQ(line->x_for_index(5), line->width());
  EXPECT_EQ(line->closest_index_for_x(-5), 0u);
  EXPECT_EQ(line->closest_index_for_x(line->width() + 5), 5u);
  // Just right of the boundary before 'l' (index 2) is closest to 2 and lies on character 2.
  float x2 = line->x_for_index(2);
  EXPECT_EQ(line->closest_index_for_x(x2 + 0.5f), 2u);
  EXPECT_EQ(line->index_for_x(x2 + 0.5f), 2u);
  EXPECT_EQ(line->index_for_x(line->width() + 1), std::nullopt);
  EXPECT_EQ(line->index_for_x(-1), std::nullopt);
}

TEST_F(TextSystemTest, CyrillicAndEmojiOffsetsLandOnCharacterBoundaries) {
  auto cyr = shape("привет");  // two bytes per letter
  ASSERT_GT(cyr->width(), 20);
  for (float x = 0; x < cyr->width(); x += 1.5f) {
    EXPECT_EQ(cyr->closest_index_for_x(x) % 2, 0u) << x;
    auto under = cyr->index_for_x(x);
    ASSERT_TRUE(under) << x;
    EXPECT_EQ(*under % 2, 0u);
  }
  EXPECT_GT(cyr->x_for_index(2), 0);
  EXPECT_FLOAT_EQ(cyr->x_for_index(3), cyr->x_for_index(2));  // inside a letter: its start

  auto emoji = shape("a😀b");  // 1 + 4 + 1 bytes, 1 + 2 + 1 UTF-16 units
  std::set<size_t> boundaries{0, 1, 5, 6};
  for (float x = 0; x <= emoji->width() + 1; x += 1.f) {
    EXPECT_TRUE(boundaries.count(emoji->closest_index_for_x(x))) << x;
  }
  EXPECT_LT(emoji->x_for_index(1), emoji->x_for_index(5));
  EXPECT_FLOAT_EQ(emoji->x_for_index(6), emoji->width());
}

TEST_F(TextSystemTest, IsolationMarksHaveNoWidth) {
  auto plain = shape("ab");
  auto marked = shape("a\u2068b\u2069");
  EXPECT_NEAR(marked->width(), plain->width(), 0.5);
}

TEST_F(TextSystemTest, MenloFallsBackToAMonospaceFontWithTheSymbols) {
  auto i = shape("iiii", "Menlo");
  auto m = shape("MMMM", "Menlo");
  EXPECT_NEAR(i->width(), m->width(), 0.5);  // monospace
  auto symbols = shape("×‹›▾▸•●◷■→−", "Menlo");
  EXPECT_GT(symbols->width(), 11 * 4.f);
}

TEST_F(TextSystemTest, WrapBreaksAtWordsAndCutsLongWords) {
  Font f;
  float word = shape("aaaa bbbb")->width();
  auto w = ts.wrap("aaaa bbbb cccc", f, 16, word + 2);
  ASSERT_EQ(w.line_starts.size(), 2u);
  EXPECT_EQ(w.line_starts[1], 10u);
  auto cut = ts.wrap("xxxxxxxxxxxxxxxxxxxxxxxx", f, 16, 40);
  EXPECT_GT(cut.line_starts.size(), 2u);
  for (float lw : cut.line_widths) EXPECT_LE(lw, 41);
  auto paragraphs = ts.wrap("one\ntwo\n", f, 16, std::nullopt);
  ASSERT_EQ(paragraphs.line_starts.size(), 3u);
  EXPECT_EQ(paragraphs.line_starts[1], 4u);
  EXPECT_EQ(paragraphs.line_starts[2], 8u);
}

TEST_F(TextSystemTest, TextElementsWrapAtTheirBoxAndInheritStyle) {
  using namespace vy::ui::testing;
  auto view = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement {
    return div()
        .flex_col()
        .text_color(rgb(0x112233))
        .text_size(px(20))
        .font_weight(600)
        .child(div().w(px(120)).child("alpha beta gamma delta"));
  });
  TestWindow w(t, {400, 300}, view);
  auto el = w.find_by_text("alpha beta gamma delta");
  ASSERT_TRUE(el);
  EXPECT_EQ(el->text_style.color, rgb(0x112233));
  EXPECT_EQ(el->text_style.weight, 600);
  EXPECT_FLOAT_EQ(el->text_style.font_px(16), 20);
  EXPECT_LE(el->bounds.size.width, 120.5f);
  EXPECT_GE(el->bounds.size.height, 2 * 20 * 1.3f - 0.1f);  // wrapped onto several lines
}
