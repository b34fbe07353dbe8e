// Scroll containers on two axes, and absolutely placed children inside them.
#include <gtest/gtest.h>

#include "fn_view.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

const std::string kLongLine(400, 'x');  // one unbreakable word, far wider than the pane

class ScrollTest : public ::testing::Test {
 protected:
  TestApp t;
  App& app = t.app();
  ScrollHandle scroll;
  // A 200 × 100 pane scrolling both ways over 10 code-like rows, the third one long.
  Entity<FnView> code_pane() {
    return make_view(app, [this](Window&, Context<FnView>&) -> AnyElement {
      auto pane = div()
                      .id("pane")
                      .size(px(200))
                      .h(px(100))
                      .flex_col()
                      .overflow_scroll()
                      .track_scroll(scroll)
                      .text_size(px(12))
                      .line_height(px(20))
                      .no_wrap();
      for (int i = 0; i < 10; ++i) {
        pane.child(div()
                       .h(px(20))
                       .flex_shrink_0()
                       .flex()
                       .child(div().w(px(30)).flex_shrink_0().child(std::to_string(i + 1)))
                       .child(i == 2 ? kLongLine : "short"));
      }
      return div().size_full().child(std::move(pane));
    });
  }
};

}  // namespace

TEST_F(ScrollTest, ALongNoWrapLineWidensTheContentOnTwoAxes) {
  auto v = code_pane();
  TestWindow w(t, {300, 200}, v);
  auto line = w.find_by_text(kLongLine);
  ASSERT_TRUE(line);
  EXPECT_FLOAT_EQ(line->bounds.size.height, 20);  // one line, not wrapped
  float line_width = line->bounds.size.width;
  EXPECT_GT(line_width, 1000);
  EXPECT_NEAR(scroll.max_offset().width, 30 + line_width - 200, 0.5);
  EXPECT_FLOAT_EQ(scroll.max_offset().height, 200 - 100);
}

TEST_F(ScrollTest, WheelAndShiftWheelMoveTheirAxes) {
  auto v = code_pane();
  TestWindow w(t, {300, 200}, v);
  struct Row {
    Point delta;
    bool in_lines;
    Modifiers mods;
    Point expected;  // the offset after the event, from where the previous row left it
  } rows[] = {
      {{0, -1}, true, {}, {0, 20}},                               // a notch down: one line
      {{0, -1}, true, {.shift = true}, {20, 20}},                 // shift turns it sideways
      {{-35, 0}, false, {}, {55, 20}},                            // a horizontal touchpad swipe
      {{0, 2}, true, {.shift = true}, {15, 20}},                  // back left
      {{0, -100}, true, {}, {15, 100}},                           // clamped at the bottom
      {{-1e5f, 0}, false, {}, {scroll.max_offset().width, 100}},  // and at the right end
  };
  for (const auto& r : rows) {
    w.scroll_wheel({100, 50}, r.delta, r.in_lines, r.mods);
    EXPECT_FLOAT_EQ(scroll.offset().x, r.expected.x) << r.delta.x << "," << r.delta.y;
    EXPECT_FLOAT_EQ(scroll.offset().y, r.expected.y) << r.delta.x << "," << r.delta.y;
  }
  // Children move with both offsets.
  EXPECT_FLOAT_EQ(w.find_by_text("1")->bounds.left(), -scroll.offset().x);
  EXPECT_FLOAT_EQ(w.find_by_text("1")->bounds.top(), -scroll.offset().y);
}

TEST_F(ScrollTest, AnAbsoluteChildMovesWithItsScrollContainer) {
  auto v = make_view(app, [this](Window&, Context<FnView>&) -> AnyElement {
    auto list = div()
                    .id("list")
                    .relative()
                    .w(px(200))
                    .h(px(100))
                    .flex_col()
                    .overflow_y_scroll()
                    .track_scroll(scroll);
    for (int i = 0; i < 10; ++i) list.child(div().h(px(40)).flex_shrink_0());
    list.child(div().id("marker").absolute().top(px(120)).left(px(10)).size(px(10)));
    list.child(div().id("far").absolute().top(px(600)).left(px(10)).size(px(10)));
    return div().size_full().child(std::move(list));
  });
  TestWindow w(t, {300, 300}, v);
  EXPECT_FLOAT_EQ(w.find_by_id("marker")->bounds.top(), 120);
  // The far marker makes the content taller than the rows alone.
  EXPECT_FLOAT_EQ(scroll.max_offset().height, 610 - 100);
  w.scroll_wheel({50, 50}, {0, -50}, false);
  EXPECT_FLOAT_EQ(w.find_by_id("marker")->bounds.top(), 70);
  EXPECT_FLOAT_EQ(w.find_by_id("far")->bounds.top(), 550);
}

TEST_F(ScrollTest, ScrollToItemInADivContainer) {
  auto v = make_view(app, [this](Window&, Context<FnView>&) -> AnyElement {
    auto list = div().id("list").h(px(100)).flex_col().overflow_y_scroll().track_scroll(scroll);
    for (int i = 0; i < 10; ++i) list.child(div().h(px(40)).flex_shrink_0());
    return div().size_full().child(std::move(list));
  });
  TestWindow w(t, {300, 300}, v);
  struct Row {
    std::size_t item;
    ScrollStrategy strategy;
    float offset;
  } rows[] = {
      {5, ScrollStrategy::Nearest, 140},  // bottom edge into view
      {4, ScrollStrategy::Nearest, 140},  // already in view: stays
      {1, ScrollStrategy::Nearest, 40},   // top edge into view
      {6, ScrollStrategy::Top, 240},     {2, ScrollStrategy::Center, 50},
      {9, ScrollStrategy::Top, 300},  // clamped
  };
  for (const auto& r : rows) {
    scroll.scroll_to_item(r.item, r.strategy);
    w.window().refresh();
    w.draw_if_needed();
    EXPECT_FLOAT_EQ(scroll.offset().y, r.offset) << r.item;
  }
}
