// Frameless window chrome (resize bands, caption) and the pointer leaving the window.
#include <gtest/gtest.h>

#include "fn_view.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

// Window options with a resize band 6 wide along the edges.
WindowOptions frameless() {
  WindowOptions o;
  o.frameless = true;
  o.resize_border = 6;
  return o;
}

// The members depend on their order: app comes from t, and view is built with app. The view's
// callback counts into button_presses.
class ChromeTest : public ::testing::Test {
 protected:
  TestApp t;
  App& app = t.app();
  int button_presses = 0;
  // A 400 × 300 window: a caption bar 30 high with a close button in it, content below.
  Entity<FnView> view = make_view(app, [this](Window&, Context<FnView>&) -> AnyElement {
    // The automatic left margin pushes the close button to the right end, so it covers x 370 to
    // 400 and y 0 to 30, including the top right resize corner.
    return div()
        .size_full()
        .flex_col()
        .child(div().id("caption").window_caption().h(px(30)).w_full().flex().child(
            div().id("close").m_l_auto().w(px(30)).h_full().on_mouse_down(
                MouseButton::Left,
                [this](const MouseDownEvent&, Window&, App&) { ++button_presses; })))
        .child(div().id("content").flex_1().hover(
            [](HoverStyle& h) { h.background = rgb(0x00ff00); }));
  });
};

}  // namespace

TEST_F(ChromeTest, PressesOnTheEdgesResizeFromThatEdge) {
  TestWindow w(t, {400, 300}, view, frameless());
  // Each point lies within 6 of an edge, or of two edges for a corner: {397, 3} is 3 from the
  // right and 3 from the top.
  struct Row {
    Point at;
    ResizeEdge edge;
    Cursor cursor;
  } rows[] = {
      {{399, 150}, ResizeEdge::Right, Cursor::ResizeLeftRight},
      {{0, 150}, ResizeEdge::Left, Cursor::ResizeLeftRight},
      {{200, 2}, ResizeEdge::Top, Cursor::ResizeUpDown},
      {{200, 297}, ResizeEdge::Bottom, Cursor::ResizeUpDown},
      {{2, 2}, ResizeEdge::TopLeft, Cursor::ResizeUpLeftDownRight},
      {{397, 297}, ResizeEdge::BottomRight, Cursor::ResizeUpLeftDownRight},
      {{397, 3}, ResizeEdge::TopRight, Cursor::ResizeUpRightDownLeft},
      {{3, 296}, ResizeEdge::BottomLeft, Cursor::ResizeUpRightDownLeft},
  };
  std::vector<ResizeEdge> expected;
  for (const auto& r : rows) {
    w.mouse_move(r.at);
    EXPECT_EQ(w.cursor(), r.cursor) << r.at.x << "," << r.at.y;
    w.click(r.at);
    expected.push_back(r.edge);
  }
  EXPECT_EQ(w.window_manager_calls().resizes, expected);
  // The point {200, 2} is also inside the caption, so no move shows that the resize band comes
  // first.
  EXPECT_EQ(w.window_manager_calls().moves, 0);
  EXPECT_EQ(button_presses, 0);  // the close button at the top right edge did not get the press
}

TEST_F(ChromeTest, TheCaptionMovesTheWindowUnlessAnElementAboveItTakesThePress) {
  TestWindow w(t, {400, 300}, view, frameless());
  w.click({100, 15});
  EXPECT_EQ(w.window_manager_calls().moves, 1);
  w.click(w.find_by_id("close")->center());
  EXPECT_EQ(button_presses, 1);
  // The button took the press, so the count is still the 1 from the caption click.
  EXPECT_EQ(w.window_manager_calls().moves, 1);
  w.click({100, 150});  // content is not a caption
  EXPECT_EQ(w.window_manager_calls().moves, 1);
  // A double press maximises; a maximised window has no resize band.
  w.window().dispatch_mouse_down(MouseDownEvent{MouseButton::Left, {100, 15}, {}, 2});
  EXPECT_EQ(w.window_manager_calls().maximize_toggles, 1);
  ASSERT_TRUE(w.window().is_maximized());
  // The same point starts a resize from the right edge when the window is not maximised.
  w.click({399, 150});
  EXPECT_TRUE(w.window_manager_calls().resizes.empty());
}

TEST_F(ChromeTest, HoverEndsWhenThePointerLeavesTheWindow) {
  TestWindow w(t, {400, 300}, view);
  w.mouse_move({200, 200});
  ASSERT_TRUE(w.find_by_id("content")->hovered);
  // Checks the painted colour too, so the hover style must reach the screen and not just the
  // element's state.
  ASSERT_EQ(w.pixel(200, 200), rgb(0x00ff00));
  w.mouse_leave();
  EXPECT_FALSE(w.find_by_id("content")->hovered);
  EXPECT_NE(w.pixel(200, 200), rgb(0x00ff00));
}
