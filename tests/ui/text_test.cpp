#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fn_view.h"
#include "ui/paragraph.h"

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

namespace {

// Counts shapings on the way to the real text system.
struct CountingTextSystem : TextSystem {
  TextSystem& real;
  int shaped = 0;
  explicit CountingTextSystem(TextSystem& r) : real(r) {}
  std::shared_ptr<ShapedLine> shape_line(std::string_view text, float size,
                                         const std::vector<TextRun>& runs) override {
    ++shaped;
    return real.shape_line(text, size, runs);
  }
  WrappedText wrap(std::string_view, const Font&, float, std::optional<float>) override {
    ADD_FAILURE() << "wrapping shapes again";
    return {};
  }
  float longest_word_width(std::string_view, const Font&, float) override {
    ADD_FAILURE() << "measuring words shapes again";
    return 0;
  }
};

}  // namespace

TEST_F(TextSystemTest, AParagraphIsShapedOnceForEveryWidthAndItsMinimum) {
  CountingTextSystem counting(ts);
  TextRun run;
  run.len = 100;
  Paragraph p(counting, "alpha beta gamma\ndelta epsilon", 16, {run});
  EXPECT_EQ(counting.shaped, 2);  // one per hard line
  float natural = p.natural_width();
  float narrowest = p.min_content_width();
  EXPECT_GT(narrowest, 0);
  EXPECT_LT(narrowest, natural / 2);
  for (float width : {natural + 10, natural / 2, narrowest, 1.f}) {
    auto lines = p.lines_for(width);
    ASSERT_GE(lines.size(), 2u) << width;
    // Lines fit (but a single character, which is never cut) and cover each hard line in order.
    for (const auto& l : lines) {
      if (l.end - l.start > 1) {
        EXPECT_LE(l.width, width + 0.5f) << width;
      }
    }
    EXPECT_EQ(lines.front().start, 0u);
    EXPECT_EQ(lines.back().end, std::string("delta epsilon").size());
  }
  EXPECT_EQ(counting.shaped, 2);
  auto at_min = p.lines_for(narrowest);
  EXPECT_EQ(at_min.size(), 5u);  // one word a line
  EXPECT_EQ(at_min[1].start, 6u);
}

// A hard line of tens of kilobytes (a streamed answer on one line) is wrapped a window at a time:
// the lines break where wrapping the line shaped whole breaks them, in prose, in text without a
// space (every line cut between characters) and in Cyrillic, and each line is painted from a part
// that holds it.
TEST_F(TextSystemTest, ALongLineWrapsInWindowsWhereItWrapsWhole) {
  const auto repeated = [](const std::vector<std::string>& words, std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0; out.size() < bytes; ++i) out += words[(i * 7 + i / 3) % words.size()];
    return out;
  };
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"prose", repeated({"alpha ", "be ", "gamma-delta ", "e ", "zetaetatheta ", "  "}, 14'000)},
      {"no spaces", repeated({"{\"key\":[1,2,3],", "\"v\":true}", "0123456789"}, 12'000)},
      {"cyrillic", repeated({"привет ", "мир ", "длинноеслово ", "и "}, 10'000)},
  };
  for (const Case& c : cases) {
    ASSERT_GT(c.text.size(), Paragraph::kLongLineBytes) << c.name;
    // The same line again a little longer (as it streams): its windows' wraps kept from the first
    // paragraph serve the second where their text is the same.
    for (const std::string& text : {c.text, c.text + "omega psi omega"}) {
      TextRun run;
      run.len = text.size();
      const std::shared_ptr<ShapedLine> whole = ts.shape_line(text, 16, {run});
      const Paragraph paragraph(ts, text, 16, {run});
      for (const float width : {333.f, 90.f}) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width) + ", " +
                     std::to_string(text.size()) + " bytes");
        const std::vector<ParagraphLine> expected = wrap_shaped_line(*whole, width);
        const auto lines = paragraph.lines_for(width);
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
          ASSERT_EQ(lines[i].start, expected[i].start) << i;
          ASSERT_EQ(lines[i].end, expected[i].end) << i;
          EXPECT_NEAR(lines[i].width, expected[i].width, 0.05f) << i;
          const std::shared_ptr<ShapedLine> shaped = paragraph.shaped(lines[i]);
          ASSERT_TRUE(shaped) << i;
          EXPECT_EQ(shaped->text().substr(lines[i].start - lines[i].shaped_from,
                                          lines[i].end - lines[i].start),
                    text.substr(lines[i].start, lines[i].end - lines[i].start))
              << i;
        }
      }
      EXPECT_NEAR(paragraph.natural_width(), whole->width(), 0.5f) << c.name;
    }
  }
}

// A long line's wrap is kept for the paragraphs after it and serves one whose line continues it
// (an answer streaming); a line that differs inside, is shorter, is styled otherwise or stands
// between other lines wraps as itself, line for line as its hard lines wrap whole.
TEST_F(TextSystemTest, ALongLineWrappedAfterAnotherWrapsAsItself) {
  std::string base;
  for (std::size_t i = 0; base.size() < 20'000; ++i) {
    base += (i % 5 == 0 ? "zetaetatheta " : i % 3 == 0 ? "be " : "gamma-delta ");
  }
  std::string changed = base + " more words and more";
  changed[changed.find(' ', 100)] = 'X';  // two words become one
  struct Case {
    const char* name;
    std::string text;
    std::size_t bold_from = std::string::npos;  // the rest is bold
  };
  const std::vector<Case> cases = {
      {"first", base},
      {"grown", base + " more words"},
      {"changed inside", changed},
      {"grown again", base + " more words and more"},
      {"shorter", base.substr(0, 15'000)},
      {"restyled end", base + " more words", 10'000},
      {"restyled end grown", base + " more words and more", 10'000},
      {"between short lines", "intro words\n" + base + " more words\nafter words"},
  };
  const auto runs_of = [](std::size_t len, std::size_t bold_from) {
    TextRun plain;
    plain.len = std::min(len, bold_from);
    std::vector<TextRun> runs{plain};
    if (bold_from < len) {
      TextRun bold;
      bold.len = len - bold_from;
      bold.font.weight = 700;
      runs.push_back(bold);
    }
    return runs;
  };
  for (const Case& c : cases) {
    const Paragraph paragraph(ts, c.text, 16, runs_of(c.text.size(), c.bold_from));
    for (const float width : {250.f, 333.f}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
      std::vector<ParagraphLine> expected;
      std::vector<std::string> hard_texts;
      std::size_t at = 0;
      for (std::size_t hard = 0; at <= c.text.size(); ++hard) {
        const std::size_t nl = std::min(c.text.find('\n', at), c.text.size());
        const std::string line = c.text.substr(at, nl - at);
        const auto whole = ts.shape_line(line, 16, runs_of(line.size(), c.bold_from));
        for (ParagraphLine l : wrap_shaped_line(*whole, width)) {
          l.hard = hard;
          expected.push_back(l);
        }
        hard_texts.push_back(line);
        at = nl + 1;
      }
      const ParagraphLines& lines = paragraph.lines_for(width);
      ASSERT_EQ(lines.size(), expected.size());
      float widest = 0;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const ParagraphLine l = lines[i];
        ASSERT_EQ(l.hard, expected[i].hard) << i;
        ASSERT_EQ(l.start, expected[i].start) << i;
        ASSERT_EQ(l.end, expected[i].end) << i;
        EXPECT_NEAR(l.width, expected[i].width, 0.05f) << i;
        widest = std::max(widest, expected[i].width);
        if (l.shaped_to == 0) continue;
        const std::shared_ptr<ShapedLine> shaped = paragraph.shaped(l);
        ASSERT_TRUE(shaped) << i;
        EXPECT_EQ(shaped->text().substr(l.start - l.shaped_from, l.end - l.start),
                  hard_texts[l.hard].substr(l.start, l.end - l.start))
            << i;
      }
      EXPECT_NEAR(lines.widest(), widest, 0.05f);
    }
  }
}

TEST_F(TextSystemTest, AParagraphOfSeveralStyledRunsWrapsAsOneText) {
  using namespace vy::ui::testing;
  const std::string message = "Run make check now and read every word of the log carefully";
  auto view = make_view(t.app(), [&](Window&, Context<FnView>&) -> AnyElement {
    return div().flex_col().text_size(px(16)).line_height(px(20)).child(
        div().id("bubble").w(px(150)).child(
            text(message)
                .highlight(4, 14, {.family = "Menlo", .background = rgb(0x2b2d31)})
                .highlight(51, 60, {.color = rgb(0xff0000), .weight = 700})));
  });
  TestWindow w(t, {400, 300}, view);
  auto el = w.find_by_text(message);
  ASSERT_TRUE(el);
  EXPECT_LE(el->bounds.size.width, 150.5f);
  int lines = static_cast<int>(std::lround(el->bounds.size.height / 20));
  EXPECT_GE(lines, 3);
  EXPECT_FLOAT_EQ(el->bounds.size.height, 20.f * static_cast<float>(lines));
  EXPECT_FLOAT_EQ(w.find_by_id("bubble")->bounds.size.height, el->bounds.size.height);
  // The bold tail is painted in its colour somewhere on the last line.
  float last_top = el->bounds.bottom() - 20;
  bool red = false;
  for (int x = 0; x < 150 && !red; ++x) {
    for (int y = 2; y < 18 && !red; ++y) {
      Rgba c = w.pixel(x, static_cast<int>(last_top) + y);
      red = c.r > 0.6f && c.g < 0.3f && c.b < 0.3f;
    }
  }
  EXPECT_TRUE(red);
  // The code span's background sits on the first line, behind "make check".
  EXPECT_EQ(
      w.pixel(static_cast<int>(el->bounds.left()) + 45, static_cast<int>(el->bounds.top()) + 2),
      rgb(0x2b2d31));
}

TEST_F(TextSystemTest, NoWrapTextKeepsItsNaturalWidth) {
  using namespace vy::ui::testing;
  auto view = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement {
    return div().flex_col().child(div().w(px(50)).no_wrap().child("one two three four"));
  });
  TestWindow w(t, {400, 300}, view);
  auto el = w.find_by_text("one two three four");
  EXPECT_GT(el->bounds.size.width, 100);
  EXPECT_FLOAT_EQ(el->bounds.size.height, 14 * 1.3f);
}

// A truncated text keeps one line: it shrinks with its row down to the width of "…", and where its
// box is narrower than it is it paints the characters that fit, then "…".
TEST_F(TextSystemTest, TruncatedTextShrinksToItsBoxAndEndsInAnEllipsis) {
  using namespace vy::ui::testing;
  float width = 400;
  auto view = make_view(t.app(), [&](Window&, Context<FnView>&) -> AnyElement {
    return div().flex_col().child(div()
                                      .id("bar")
                                      .w(px(width))
                                      .flex()
                                      .child(div().id("left").truncate().child("alpha beta gamma"))
                                      .child(div().flex_shrink_0().w(px(30))));
  });
  TestWindow w(t, {500, 200}, view);
  const float natural = w.find_by_text("alpha beta gamma")->bounds.size.width;
  ASSERT_GT(natural, 60);
  for (const float box : {400.f, natural + 30, 90.f, 50.f}) {
    width = box;
    w.draw();
    const auto text = *w.find_by_text("alpha beta gamma");
    EXPECT_FLOAT_EQ(text.bounds.size.height, 14 * 1.3f) << box;
    EXPECT_LE(text.bounds.size.width, std::max(box - 30, 0.f) + 0.01f) << box;
    // What was painted: the text whole, or a cut of it followed by "…", inside the box.
    std::string painted;
    float right = 0;
    for (const Primitive& p : w.window().scene().primitives) {
      const auto* run = std::get_if<TextPrim>(&p);
      if (run == nullptr) continue;
      const std::string& line = run->line->text();
      painted += line.substr(run->start, std::min(run->end, line.size()) - run->start);
      right = std::max(right, run->origin.x + run->line->x_for_index(run->end) -
                                  run->line->x_for_index(run->start));
    }
    if (box - 30 >= natural) {
      EXPECT_EQ(painted, "alpha beta gamma") << box;
    } else {
      ASSERT_TRUE(painted.ends_with("…")) << painted;
      EXPECT_TRUE(
          std::string("alpha beta gamma").starts_with(painted.substr(0, painted.size() - 3)))
          << painted;
      EXPECT_LE(right, text.bounds.right() + 0.5f) << painted;
    }
  }
}
