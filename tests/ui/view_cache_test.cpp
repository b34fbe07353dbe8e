// Per-view render caching and per-view element ids.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fn_view.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

struct Counter {
  int value = 0;
  std::string id;
  AnyElement render(Window&, Context<Counter>&) {
    return div().id(id).h(px(20)).child("count " + std::to_string(value));
  }
};

// A pane scrolling its own rows by the element id "rows" (no handle of its own).
struct Pane {
  AnyElement render(Window&, Context<Pane>&) {
    auto rows = div().id("rows").h(px(100)).flex_col().overflow_y_scroll();
    for (int i = 0; i < 20; ++i)
      rows.child(div().h(px(30)).flex_shrink_0().child(std::to_string(i)));
    return rows;
  }
};

struct Shell {
  std::vector<AnyView> children;
  AnyElement render(Window&, Context<Shell>&) {
    auto root = div().size_full().flex_col();
    for (auto& c : children) root.child(ViewElement(c));
    return root;
  }
};

// A counter that draws from its own fields only.
struct KeptCounter {
  static constexpr bool kept_on_refresh = true;
  int value = 0;
  AnyElement render(Window&, Context<KeptCounter>&) {
    return div().id("kept").h(px(30)).child("kept " + std::to_string(value));
  }
};

Entity<Counter> counter(App& app, std::string id) {
  return app.new_entity<Counter>([&](Context<Counter>&) { return Counter{0, id}; });
}

void bump(App& app, const Entity<Counter>& c) {
  c.update(app, [](Counter& self, Context<Counter>& cx) {
    ++self.value;
    cx.notify();
  });
}

}  // namespace

TEST(ViewCache, OnlyTheViewThatNotifiedRendersAgain) {
  TestApp t;
  App& app = t.app();
  auto a = counter(app, "a"), b = counter(app, "b");
  auto shell = app.new_entity<Shell>([&](Context<Shell>&) { return Shell{{a, b}}; });
  TestWindow w(t, {200, 200}, shell);
  ASSERT_EQ(w.render_count(shell.id()), 1u);
  ASSERT_EQ(w.render_count(a.id()), 1u);

  bump(app, a);
  w.draw_if_needed();
  EXPECT_EQ(w.render_count(a.id()), 2u);
  EXPECT_EQ(w.render_count(b.id()), 1u);      // not rendered again
  EXPECT_EQ(w.render_count(shell.id()), 1u);  // its parent neither
  EXPECT_TRUE(w.find_by_text("count 1"));
  EXPECT_TRUE(w.find_by_text("count 0"));

  // A frame with nothing changed renders nothing; a hover or a resize lays out and paints only.
  w.window().request_redraw();
  w.draw_if_needed();
  w.resize({300, 250});
  EXPECT_EQ(w.render_count(a.id()) + w.render_count(b.id()) + w.render_count(shell.id()), 4u);
  EXPECT_FLOAT_EQ(w.find_by_id("b")->bounds.top(), 20);

  // A refresh renders everything again.
  w.draw();
  EXPECT_EQ(w.render_count(b.id()), 2u);
}

TEST(ViewCache, AViewThatReadAnEntityRendersAgainWhenItNotifies) {
  TestApp t;
  App& app = t.app();
  auto model = counter(app, "model");
  auto reader = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    return div().child("model is " + std::to_string(model.read(app).value));
  });
  TestWindow w(t, {200, 100}, reader);
  bump(app, model);  // the model is not shown itself; the view read it
  w.draw_if_needed();
  EXPECT_TRUE(w.find_by_text("model is 1"));
  EXPECT_EQ(w.render_count(reader.id()), 2u);
}

TEST(ViewCache, NotifyRedrawsOnlyTheWindowThatShowsTheView) {
  TestApp t;
  App& app = t.app();
  auto a = counter(app, "a"), b = counter(app, "b");
  TestWindow wa(t, {100, 50}, a), wb(t, {100, 50}, b);
  ASSERT_FALSE(wa.window().needs_redraw());
  ASSERT_FALSE(wb.window().needs_redraw());
  bump(app, a);
  EXPECT_TRUE(wa.window().needs_redraw());
  EXPECT_FALSE(wb.window().needs_redraw());
}

TEST(ViewCache, AChildViewGrowingMovesWhatFollowsIt) {
  TestApp t;
  App& app = t.app();
  bool tall = false;
  auto grower = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    return div().id("grower").h(px(tall ? 60 : 20));
  });
  auto after = counter(app, "after");
  auto shell = app.new_entity<Shell>([&](Context<Shell>&) { return Shell{{grower, after}}; });
  TestWindow w(t, {200, 200}, shell);
  EXPECT_FLOAT_EQ(w.find_by_id("after")->bounds.top(), 20);
  tall = true;
  grower.update(app, [](FnView&, Context<FnView>& cx) { cx.notify(); });
  w.draw_if_needed();
  EXPECT_FLOAT_EQ(w.find_by_id("after")->bounds.top(), 60);
  EXPECT_EQ(w.render_count(after.id()), 1u);
}

TEST(ViewCache, TwoInstancesOfOneScrolledViewKeepTheirOwnOffsets) {
  TestApp t;
  App& app = t.app();
  auto left = app.new_entity<Pane>([](Context<Pane>&) { return Pane{}; });
  auto right = app.new_entity<Pane>([](Context<Pane>&) { return Pane{}; });
  auto shell = app.new_entity<Shell>([&](Context<Shell>&) { return Shell{{left, right}}; });
  TestWindow w(t, {200, 300}, shell);
  auto panes = w.find_all_by_text("0");
  ASSERT_EQ(panes.size(), 2u);
  Point in_left = {50, panes[0].bounds.top() + 5}, in_right = {50, panes[1].bounds.top() + 5};
  w.scroll_wheel(in_left, {0, -2});  // 40 px
  auto zeros = w.find_all_by_text("0");
  EXPECT_FLOAT_EQ(zeros[0].bounds.top(), panes[0].bounds.top() - 40);
  EXPECT_FLOAT_EQ(zeros[1].bounds.top(), panes[1].bounds.top());  // pane B did not move
  w.scroll_wheel(in_right, {0, -1});
  zeros = w.find_all_by_text("0");
  EXPECT_FLOAT_EQ(zeros[0].bounds.top(), panes[0].bounds.top() - 40);
  EXPECT_FLOAT_EQ(zeros[1].bounds.top(), panes[1].bounds.top() - 20);
}

// A frame check that reports a change renders every view in that very frame; one that reports
// none leaves the cache alone; a dropped check runs no more.
TEST(ViewCache, AFrameCheckThatSeesAChangeRendersEveryView) {
  TestApp t;
  App& app = t.app();
  auto a = counter(app, "a"), b = counter(app, "b");
  auto shell = app.new_entity<Shell>([&](Context<Shell>&) { return Shell{{a, b}}; });
  TestWindow w(t, {200, 200}, shell);
  bool changed = false;
  int checks = 0;
  Subscription check = w.window().before_frame([&](Window&) {
    ++checks;
    return std::exchange(changed, false);
  });
  bump(app, a);
  w.draw_if_needed();
  EXPECT_EQ(w.render_count(b.id()), 1u);
  changed = true;
  bump(app, a);
  w.draw_if_needed();
  EXPECT_EQ(w.render_count(b.id()), 2u);
  EXPECT_EQ(w.render_count(shell.id()), 2u);
  const int seen = checks;
  check.reset();
  bump(app, a);
  w.draw_if_needed();
  EXPECT_EQ(checks, seen);
}

// Each painted frame runs the paint observers still held, in the order they came; one dropped by
// another in that very call is not run.
TEST(ViewCache, APaintObserverRunsForEachPaintedFrameUntilDropped) {
  TestApp t;
  App& app = t.app();
  auto a = counter(app, "a");
  TestWindow w(t, {200, 200}, a);
  std::vector<std::string> ran;
  Subscription second;
  Subscription first = w.window().after_paint([&](Window&) {
    ran.push_back("first");
    if (ran.size() > 2) second.reset();
  });
  second = w.window().after_paint([&](Window&) { ran.push_back("second"); });
  w.window().frame_painted();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  w.window().frame_painted();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "first"}));
  first.reset();
  w.window().frame_painted();
  EXPECT_EQ(ran.size(), 3u);
}

// A view kept on refresh keeps its elements and layout through a refresh that renders its parent
// again, even when the parent moves it; its own notify still renders it.
TEST(ViewCache, AViewKeptOnRefreshRendersOnlyWhenItNotifies) {
  TestApp t;
  App& app = t.app();
  auto kept = app.new_entity<KeptCounter>([](Context<KeptCounter>&) { return KeptCounter{}; });
  auto plain = counter(app, "plain");
  float gap = 10;
  auto shell = make_view(app, [&](Window&, Context<FnView>&) -> AnyElement {
    return div()
        .size_full()
        .flex_col()
        .child(ViewElement(AnyView(plain)))
        .child(div().h(px(gap)))
        .child(ViewElement(AnyView(kept)));
  });
  TestWindow w(t, {200, 200}, shell);
  ASSERT_EQ(w.render_count(kept.id()), 1u);
  gap = 40;
  w.draw();
  EXPECT_EQ(w.render_count(shell.id()), 2u);
  EXPECT_EQ(w.render_count(plain.id()), 2u);
  EXPECT_EQ(w.render_count(kept.id()), 1u);
  EXPECT_FLOAT_EQ(w.find_by_id("kept")->bounds.top(), 60);
  EXPECT_TRUE(w.find_by_text("kept 0"));

  kept.update(app, [](KeptCounter& k, Context<KeptCounter>& cx) {
    ++k.value;
    cx.notify();
  });
  w.draw_if_needed();
  EXPECT_EQ(w.render_count(kept.id()), 2u);
  EXPECT_TRUE(w.find_by_text("kept 1"));
}
