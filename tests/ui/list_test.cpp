// uniform_list and list: only the rows near the view are built, and far rows behave like near ones.
#include <gtest/gtest.h>

#include "fn_view.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

// The public fields are both what a test sets before a draw and what it reads afterwards.
// `rendered` grows in the row callback, not in render(), so it also counts rows built by draws
// that skip render().
struct Rows {
  std::size_t count = 50000;
  ScrollHandle scroll;
  std::size_t rendered = 0;  // rows rendered, all calls together
  std::vector<std::size_t> clicked;
  std::optional<float> row_height = 20.f;
  bool footer = false;  // a 60 px element after the rows

  AnyElement render(Window&, Context<Rows>& cx) {
    return div().size_full().child(
        uniform_list(
            "rows", count,
            cx.processor<std::size_t, std::size_t>(
                [](Rows& self, std::size_t begin, std::size_t end, Window&, Context<Rows>& cx) {
                  std::vector<AnyElement> out;
                  // The range is half open: begin 23 and end 37 build rows 23 to 36, 14 in all.
                  for (std::size_t i = begin; i < end; ++i) {
                    ++self.rendered;
                    out.push_back(
                        div()
                            .id("row-" + std::to_string(i))
                            .h(px(20))
                            .hover([](HoverStyle& h) { h.background = rgb(0x334455); })
                            .on_mouse_down(MouseButton::Left,
                                           cx.listener<MouseDownEvent>(
                                               [i](Rows& s, const MouseDownEvent&, Window&,
                                                   Context<Rows>&) { s.clicked.push_back(i); }))
                            .child("row " + std::to_string(i)));
                  }
                  return out;
                }),
            {.row_height = row_height})
            .track_scroll(scroll)
            .size_full()
            .when(footer, [](Div& d) {
              d.child(div().id("footer").h(px(60)).flex_shrink_0().child("footer"));
            }));
  }
};

class UniformListTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the entity handle in `rows` goes before the TestApp
  // it was created through.
  TestApp t;
  App& app = t.app();
  Entity<Rows> rows = app.new_entity<Rows>([](Context<Rows>&) { return Rows{}; });
  // Reads through the app on each call, so a test sees the entity as it is now. The reference is
  // const, yet tests can still scroll through the handle in it.
  const Rows& state() { return rows.read(app); }
};

}  // namespace

TEST_F(UniformListTest, BuildsOnlyTheVisibleRowsAndAFewMore) {
  TestWindow w(t, {300, 200}, rows);  // 10 rows in view, 2 more below
  EXPECT_EQ(state().rendered, 12u);
  EXPECT_EQ(w.find_all_by_text("row 11").size(), 1u);
  EXPECT_FALSE(w.find_by_text("row 12"));
  EXPECT_EQ(state().scroll.child_count(), 50000u);
  EXPECT_FLOAT_EQ(state().scroll.max_offset().height, 50000 * 20 - 200);
}

TEST_F(UniformListTest, ScrollToAFarItemThenHoverAndPressIt) {
  TestWindow w(t, {300, 200}, rows);
  state().scroll.scroll_to_item(40000, ScrollStrategy::Top);
  // The scroll request goes to the handle, outside any update of the entity. notify() marks the
  // view as changed so that draw_if_needed() has a draw to do, and the offset and bounds are
  // checked after that.
  rows.update(app, [](Rows&, Context<Rows>& cx) { cx.notify(); });
  w.draw_if_needed();
  EXPECT_FLOAT_EQ(state().scroll.offset().y, 40000 * 20);
  auto row = w.find_by_id("row-40003");
  ASSERT_TRUE(row);
  // Bounds are in window coordinates: row 40003 is three rows below the top one, 3 × 20 = 60.
  EXPECT_FLOAT_EQ(row->bounds.top(), 60);
  // 12 rows come from the first draw and at most 14 from the second: 10 in view and 2 on either
  // side, 39998 to 40011.
  EXPECT_LE(state().rendered, 12u + 14u);  // the rows around 40000, nothing in between
  w.mouse_move(row->center());
  EXPECT_TRUE(w.find_by_id("row-40003")->hovered);
  // The exact comparison needs a pixel without text ink, so the point is close to the row's top
  // edge, at y = 60 + 2 = 62.
  EXPECT_EQ(w.pixel(5, static_cast<int>(row->bounds.top()) + 2), rgb(0x334455));
  w.click(row->center());
  EXPECT_EQ(state().clicked, std::vector<std::size_t>{40003});
}

TEST_F(UniformListTest, WheelScrollingBuildsTheRowsComingIntoView) {
  TestWindow w(t, {300, 200}, rows);
  std::size_t before = state().rendered;
  w.scroll_wheel({50, 50}, {0, -500}, false);  // 25 rows down
  EXPECT_FLOAT_EQ(state().scroll.offset().y, 500);
  EXPECT_TRUE(w.find_by_text("row 25"));
  EXPECT_FALSE(w.find_by_text("row 0"));
  EXPECT_EQ(state().rendered - before, 14u);  // rows 23..36
  // The wheel built new rows through the row callback alone; the one render() is that of the first
  // draw.
  EXPECT_EQ(w.render_count(rows.id()), 1u);   // the view itself did not render again
}

TEST_F(UniformListTest, TheFirstRowIsMeasuredWhenNoHeightIsGiven) {
  rows.update(app, [](Rows& r, Context<Rows>&) { r.row_height.reset(); });
  TestWindow w(t, {300, 200}, rows);
  // Row 7 gets the height of the measured row, which puts its top at 7 × 20 = 140.
  EXPECT_FLOAT_EQ(state().scroll.child_height(7), 20);
  EXPECT_FLOAT_EQ(w.find_by_id("row-7")->bounds.top(), 140);
}

TEST_F(UniformListTest, ChildrenAfterTheRowsScrollWithThemAndTheBottomShowsThem) {
  rows.update(app, [](Rows& r, Context<Rows>&) {
    r.count = 100;
    r.footer = true;
  });
  TestWindow w(t, {300, 200}, rows);
  state().scroll.scroll_to_bottom();
  w.draw();
  // 100 rows of 20 and the footer: 2,060 px of content in a 200 px view.
  EXPECT_FLOAT_EQ(state().scroll.offset().y, 1860);
  // The footer starts at 2,000 px in the content, so at 2,000 - 1,860 = 140 in the view, and its
  // 60 px end at the bottom edge.
  EXPECT_FLOAT_EQ(w.find_by_id("footer")->bounds.top(), 140);
  EXPECT_TRUE(w.find_by_text("row 99"));
  w.scroll_wheel({50, 50}, {0, 100}, false);
  EXPECT_FLOAT_EQ(state().scroll.offset().y, 1760);
  // 1,760 + 500 would be 2,260, so the offset is clamped to its maximum of 1,860.
  w.scroll_wheel({50, 50}, {0, -500}, false);
  EXPECT_FLOAT_EQ(state().scroll.offset().y, 1860) << "the wheel reaches the footer too";
}

namespace {

// `lines` and `state` must agree on the number of messages: the row callback uses the list's index
// on `lines` unchecked, and a count larger than `lines` would read past its end.
struct Chat {
  std::vector<int> lines;  // each message's line count
  ListState state{0, ListState::Alignment::Bottom, 0};
  std::size_t rendered = 0;
  AnyElement render(Window&, Context<Chat>& cx) {
    return div().size_full().child(
        list("messages", state,
             cx.processor<std::size_t>(
                 [](Chat& self, std::size_t i, Window&, Context<Chat>&) -> AnyElement {
                   ++self.rendered;
                   return div()
                       .id("msg-" + std::to_string(i))
                       .h(px(20.f * static_cast<float>(self.lines[i])))
                       .child("message " + std::to_string(i));
                 }))
            .size_full());
  }
  // The message is appended first so that size() - 1 is its index. With 1,000 messages before it,
  // splice(1000, 1000, 1) replaces an empty range at the end with one item and keeps the state's
  // count in step with `lines`.
  void add(int n_lines, Context<Chat>& cx) {
    lines.push_back(n_lines);
    state.splice(lines.size() - 1, lines.size() - 1, 1);
    cx.notify();
  }
};

}  // namespace

TEST(List, BuildsTheRowsInViewAndFollowsTheBottomWhileItGrows) {
  TestApp t;
  App& app = t.app();
  auto chat = app.new_entity<Chat>([](Context<Chat>&) {
    Chat c;
    for (int i = 0; i < 1000; ++i) c.lines.push_back(1 + i % 3);  // 20, 40 or 60 px
    c.state.reset(1000);
    return c;
  });
  TestWindow w(t, {300, 200}, chat);
  const Chat& c = chat.read(app);
  EXPECT_TRUE(c.state.following_bottom());
  EXPECT_TRUE(w.find_by_text("message 999"));
  EXPECT_FALSE(w.find_by_text("message 900"));
  EXPECT_LT(c.rendered, 30u);
  auto last = w.find_by_id("msg-999");
  EXPECT_NEAR(last->bounds.bottom(), 200, 0.01);

  chat.update(app, [](Chat& self, Context<Chat>& cx) { self.add(3, cx); });
  w.draw_if_needed();
  EXPECT_NEAR(w.find_by_id("msg-1000")->bounds.bottom(), 200, 0.01);

  // Scrolled up, the view stays put while messages arrive; back at the end it follows again.
  w.scroll_wheel({50, 50}, {0, 3}, true);
  EXPECT_FALSE(c.state.following_bottom());
  // Message 998 is 60 px tall (998 % 3 = 2) with 20 and 60 px of messages below it, so at the
  // bottom it began at y = 60. Scrolling up moves it down, and it serves as the mark that must not
  // move.
  auto top_row = w.find_by_text("message 998");
  ASSERT_TRUE(top_row);
  float top_before = top_row->bounds.top();
  chat.update(app, [](Chat& self, Context<Chat>& cx) { self.add(2, cx); });
  w.draw_if_needed();
  EXPECT_FLOAT_EQ(w.find_by_text("message 998")->bounds.top(), top_before);
  // The distance is far more than what is left to scroll, so the view stops at the end, and
  // reaching the end turns following on again.
  w.scroll_wheel({50, 50}, {0, -1e5f}, false);
  EXPECT_TRUE(c.state.following_bottom());
  EXPECT_NEAR(w.find_by_id("msg-1001")->bounds.bottom(), 200, 0.01);
}

TEST(List, ScrollToItemMeasuresItAndKeepsItsPlace) {
  TestApp t;
  App& app = t.app();
  auto chat = app.new_entity<Chat>([](Context<Chat>&) {
    Chat c;
    c.state = ListState(0, ListState::Alignment::Top, 0);
    for (int i = 0; i < 500; ++i) c.lines.push_back(1 + i % 3);
    c.state.reset(500);
    return c;
  });
  TestWindow w(t, {300, 200}, chat);
  EXPECT_TRUE(w.find_by_text("message 0"));
  // The rows between the first view and item 300 have not been measured at this point; the item
  // must still land exactly at the top.
  chat.read(app).state.scroll_to_item(300, ScrollStrategy::Top);
  chat.update(app, [](Chat&, Context<Chat>& cx) { cx.notify(); });
  w.draw_if_needed();
  auto row = w.find_by_id("msg-300");
  ASSERT_TRUE(row);
  EXPECT_FLOAT_EQ(row->bounds.top(), 0);
  EXPECT_FLOAT_EQ(row->bounds.size.height, 20);
  // 301 % 3 = 1 gives two lines, 40 px. The row has a measured height because it is in view right
  // below item 300.
  EXPECT_EQ(chat.read(app).state.measured_height(301), 40.f);
  EXPECT_FALSE(chat.read(app).state.measured_height(100));  // never in view
}

namespace {

// Rows of pieces: row r holds pieces[r] items of 40 px each; the list guesses 20 px for an item
// it has not measured.
struct Pieces {
  std::vector<std::size_t> pieces;
  ListState state{0, ListState::Alignment::Top, 200};
  std::size_t rendered = 0;
  // Gives the index of each row's first item as a running sum: {1, 500, 1} becomes {0, 1, 501}. A
  // row of no pieces would share its start with the next row.
  std::vector<std::size_t> starts() const {
    std::vector<std::size_t> out;
    std::size_t at = 0;
    for (std::size_t n : pieces) {
      out.push_back(at);
      at += n;
    }
    return out;
  }
  AnyElement render(Window&, Context<Pieces>& cx) {
    return div().size_full().child(
        list("pieces", state,
             cx.processor<std::size_t>(
                 [](Pieces& self, std::size_t i, Window&, Context<Pieces>&) -> AnyElement {
                   ++self.rendered;
                   return div()
                       .id("item-" + std::to_string(i))
                       .h(px(40))
                       .child("item " + std::to_string(i));
                 }),
             [](std::size_t, float) { return 20.f; })
            .size_full());
  }
};

class PiecesTest : public ::testing::Test {
 protected:
  // Has to run before state(), because `entity` refers to nothing until then. The item total is
  // set first, 502 for {1, 500, 1}, and is then divided into rows at starts().
  void make(std::vector<std::size_t> pieces) {
    entity = t.app().new_entity<Pieces>([&](Context<Pieces>&) {
      Pieces p;
      p.pieces = pieces;
      std::size_t total = 0;
      for (std::size_t n : pieces) total += n;
      p.state.reset(total);
      p.state.group_rows(p.starts());
      return p;
    });
  }
  const Pieces& state() { return entity.read(t.app()); }
  TestApp t;
  Entity<Pieces> entity;
};

}  // namespace

TEST_F(PiecesTest, ATallRowIsBuiltPieceByPieceAndReportedWhole) {
  make({1, 500, 1});  // a short row, a 20,000 px row, a short row
  TestWindow w(t, {300, 200}, entity);
  const ScrollHandle& scroll = state().state.scroll_handle();
  // The scroll handle counts grouped rows, not items: 3 children for 502 items.
  ASSERT_EQ(scroll.child_count(), 3u);
  EXPECT_FLOAT_EQ(scroll.child_top(1), 40);
  EXPECT_LE(state().rendered, 20u);  // the view and its margin, as far as the guesses reach
  // At the end: the last row under the tall one, whose pieces near the end alone were built.
  const std::size_t before = state().rendered;
  state().state.scroll_handle().scroll_to_bottom();
  entity.update(t.app(), [](Pieces&, Context<Pieces>& cx) { cx.notify(); });
  w.draw_if_needed();
  EXPECT_NEAR(w.find_by_id("item-501")->bounds.bottom(), 200, 0.01);
  EXPECT_TRUE(w.find_by_text("item 500"));
  EXPECT_FALSE(w.find_by_text("item 250"));
  EXPECT_LT(state().rendered - before, 30u);
  EXPECT_FLOAT_EQ(scroll.child_height(2), 40);
  // Pieces not yet built count with their guessed height, yet the reported rows must join without
  // a gap: row 2 starts where row 1 ends.
  EXPECT_FLOAT_EQ(scroll.child_top(2), scroll.child_top(1) + scroll.child_height(1));
}

TEST_F(PiecesTest, ItemsMeasuredAboveTheViewDoNotMoveWhatTheReaderSees) {
  make({1, 500, 1});
  TestWindow w(t, {300, 200}, entity);
  state().state.scroll_to_item(300, ScrollStrategy::Top);
  entity.update(t.app(), [](Pieces&, Context<Pieces>& cx) { cx.notify(); });
  w.draw_if_needed();
  ASSERT_FLOAT_EQ(w.find_by_id("item-300")->bounds.top(), 0);
  // Up by 100 px: items above come into the margin and turn out twice as tall as guessed, yet what
  // was in view moves by the wheel's 100 px and no more.
  for (int i = 1; i <= 3; ++i) {
    // Taken anew on each pass, so each step is checked alone. The last pass leaves the item at y =
    // 300, below the 200 px view, where it is still found because the list builds a margin beyond
    // the view.
    const float before = w.find_by_id("item-300")->bounds.top();
    w.scroll_wheel({50, 50}, {0, 100}, false);
    EXPECT_FLOAT_EQ(w.find_by_id("item-300")->bounds.top(), before + 100) << i;
  }
}
