// Floating layers: anchored overlays (menus) and modal layers.
#include <gtest/gtest.h>

#include "fn_view.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

// Listeners made by record() share one log, so a test can tell which elements took a press, and in
// what order.
class OverlayTest : public ::testing::Test {
 protected:
  TestApp t;
  App& app = t.app();
  std::vector<std::string> log;
  // The listener keeps its own copy of the name, since it runs after record() has returned. It
  // writes through `this`, so the fixture must outlive the view.
  Listener<MouseDownEvent> record(std::string name) {
    return [this, name](const MouseDownEvent&, Window&, App&) { log.push_back(name); };
  }
};

}  // namespace

TEST_F(OverlayTest, AMenuHangsFromItsAnchorAndFlipsWhereItWouldLeaveTheWindow) {
  struct Row {
    const char* name;
    Point anchor_at;
    Corner attach;
    Bounds expected;  // the menu, 100 × 80, from a 40 × 20 anchor
  } rows[] = {
      {"below, left edges aligned", {50, 50}, Corner::BottomLeft, {{50, 74}, {100, 80}}},
      {"above, right edges aligned", {200, 200}, Corner::TopRight, {{140, 116}, {100, 80}}},
      {"flipped above at the bottom edge", {50, 250}, Corner::BottomLeft, {{50, 166}, {100, 80}}},
      {"flipped below at the top edge", {50, 30}, Corner::TopLeft, {{50, 54}, {100, 80}}},
      {"flipped to right alignment at the right edge",
       {340, 50},
       Corner::BottomLeft,
       {{280, 74}, {100, 80}}},
  };
  // The first case puts the menu at y = 50 + 20 + 4 = 74. At y = 250 it would end at 274 + 80 =
  // 354, past the 300 px window, so it goes above with the gap mirrored: 250 - 4 - 80 = 166. At x
  // = 340 it would end at 440, past 400, so the right edges align: 340 + 40 - 100 = 280.
  for (const auto& r : rows) {
    auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
      return div().size_full().relative().child(
          div()
              .id("anchor")
              .absolute()
              .left(px(r.anchor_at.x))
              .top(px(r.anchor_at.y))
              .w(px(40))
              .h(px(20))
              .child(overlay(div().id("menu").w(px(100)).h(px(80)).bg(white()))
                         .attach(r.attach)
                         .offset({0, 4})));
    });
    TestWindow w(t, {400, 300}, v);
    auto menu = w.find_by_id("menu");
    ASSERT_TRUE(menu) << r.name;
    EXPECT_EQ(menu->bounds, r.expected)
        << r.name << ": " << menu->bounds.left() << "," << menu->bounds.top();
  }
}

TEST_F(OverlayTest, AnOverlayIsHitBeforeContentAndAnOutsidePressDismissesIt) {
  // The view function captures this by reference and reads it again when it runs, so a change
  // shows after the next draw.
  bool open = true;
  int dismissed = 0;
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    auto button =
        div().id("button").w(px(80)).h(px(20)).on_mouse_down(MouseButton::Left, record("button"));
    if (open) {
      button.child(overlay(div().id("menu").w(px(120)).h(px(100)).bg(white()).on_mouse_down(
                               MouseButton::Left, record("menu")))
                       .on_dismiss([&](Window&, App&) { ++dismissed; }));
    }
    return div()
        .size_full()
        .flex_col()
        .child(std::move(button))
        // Painted after the button's subtree, yet under the menu.
        .child(div()
                   .id("content")
                   .w_full()
                   .h(px(200))
                   .bg(rgb(0x102030))
                   .on_mouse_down(MouseButton::Left, record("content")));
  });
  TestWindow w(t, {300, 300}, v);
  auto menu = w.find_by_id("menu");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->bounds, (Bounds{{0, 20}, {120, 100}}));
  EXPECT_EQ(w.pixel(60, 60), white());  // painted above the content
  // The point lies in both the menu and the content, so a log with the menu alone shows that the
  // press stopped there.
  w.click({60, 60});
  EXPECT_EQ(log, std::vector<std::string>{"menu"});
  EXPECT_EQ(dismissed, 0);
  w.click({10, 10});  // the anchor: its own press, no dismissal
  EXPECT_EQ(dismissed, 0);
  // Drops the earlier presses so that the next check sees a single one.
  log.clear();
  w.click({200, 150});
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(log, std::vector<std::string>{"content"});  // the press goes on to what is under it
  // The dismiss handler only counts. The menu goes away when the view function leaves it out of a
  // draw.
  open = false;
  w.draw();
  EXPECT_FALSE(w.find_by_id("menu"));
}

TEST_F(OverlayTest, AModalLayerTakesEveryInputBelowIt) {
  bool modal = false;
  int backdrop_presses = 0;
  std::vector<std::string> actions;
  ScrollHandle scroll;
  FocusHandle field = FocusHandle::create(app);
  ASSERT_TRUE(app.register_action("test::Below"));
  // The binding applies in the key context "Below", which the list declares with key_context().
  ASSERT_TRUE(app.bind_keys({{"ctrl-b", "test::Below", "Below"}}));
  auto v = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    auto list = div()
                    .id("list")
                    .key_context("Below")
                    .track_focus(field)
                    .h(px(100))
                    .flex_col()
                    .overflow_y_scroll()
                    .track_scroll(scroll)
                    .hover([](HoverStyle& h) { h.background = rgb(0xff0000); })
                    .on_mouse_down(MouseButton::Left, record("list"))
                    .on_action("test::Below", [&](Window&, App&) { actions.push_back("below"); });
    // Ten rows of 40 px, kept from shrinking, give 400 px of content in a 100 px list. The 300 px
    // left to scroll mean that a wheel event getting past the modal would show in the offset.
    for (int i = 0; i < 10; ++i) list.child(div().h(px(40)).flex_shrink_0());
    auto root = div().size_full().flex_col().child(std::move(list));
    if (modal) {
      root.child(modal_layer(div().id("card").w(px(100)).h(px(60)).bg(white()).on_mouse_down(
                                 MouseButton::Left, record("card")))
                     .backdrop(rgba(0x0f172088))
                     .on_backdrop_press([&](Window&, App&) { ++backdrop_presses; }));
    }
    return root;
  });
  TestWindow w(t, {300, 200}, v);
  w.click({50, 50});  // focuses the list
  ASSERT_TRUE(field.is_focused(w.window()));
  ASSERT_EQ(w.window().context_stack(), std::vector<std::string>{"Below"});
  // Proves that focus, context and binding work without the modal, so the same key failing later
  // is the modal's doing.
  ASSERT_TRUE(w.key("ctrl-b"));
  ASSERT_EQ(actions.size(), 1u);
  modal = true;
  w.draw();
  // The click that focused the list was logged too.
  log.clear();

  auto card = w.find_by_id("card");
  ASSERT_TRUE(card);
  // (300 - 100) / 2 = 100 and (200 - 60) / 2 = 70.
  EXPECT_EQ(card->bounds, (Bounds{{100, 70}, {100, 60}}));  // centred
  w.mouse_move({20, 20});
  EXPECT_FALSE(w.find_by_id("list")->hovered);
  w.click({20, 20});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(backdrop_presses, 1);
  w.click(card->center());
  EXPECT_EQ(log, std::vector<std::string>{"card"});
  EXPECT_EQ(backdrop_presses, 1);  // a press on the card is not a backdrop press
  w.scroll_wheel({20, 20}, {0, -2});
  EXPECT_FLOAT_EQ(scroll.offset().y, 0);
  EXPECT_FALSE(w.key("ctrl-b"));  // the list still has focus, but keys stop at the modal
  EXPECT_EQ(actions.size(), 1u);
  // The point is below the 100 px list and left of the card, so the backdrop alone paints there.
  // Its channels, 15, 23 and 32 of 255, sum to about 0.27 even at full strength.
  Rgba dimmed = w.pixel(20, 150);
  EXPECT_LT(dimmed.r + dimmed.g + dimmed.b, 0.5f);
}
