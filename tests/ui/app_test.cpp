/*
 * Tests the application core: entities and their events, tasks from other threads, timers, the
 * clipboard, window closing and a small counter view. Each test builds its own TestApp and, where
 * work is deferred, drives it with run_until or run_pending, so callbacks run while the test
 * pumps. Owners are dropped by assigning an empty handle, after which their subscriptions and
 * timers must stay silent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fn_view.h"

using namespace vy::ui;
using namespace std::chrono_literals;

namespace {

struct Changed {
  int value;
};

struct Counter {
  int value = 0;
  // Raises the value before emitting, so the event carries the new count.
  void bump(Context<Counter>& cx) {
    ++value;
    cx.emit(Changed{value});
    cx.notify();
  }
};

// Keeps its own record of events and timer ticks, which tests read back through the entity.
struct Watcher {
  std::vector<int> seen;
  int ticks = 0;
};

}  // namespace

TEST(App, EventsReachSubscribersAfterTheUpdateAndStopWithTheOwner) {
  TestApp t;
  App& app = t.app();
  auto counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  std::vector<int> order;
  auto watcher = app.new_entity<Watcher>([&](Context<Watcher>& cx) {
    // Subscribing through the watcher's own context ties the subscription to the watcher's life.
    cx.subscribe<Changed>(counter, [&](Watcher& w, const Changed& e, Context<Watcher>&) {
      w.seen.push_back(e.value);
      // Events are logged negated, so one list shows both sides: 1 from inside the update, then -1
      // from the subscriber.
      order.push_back(-e.value);
    });
    return Watcher{};
  });
  counter.update(app, [&](Counter& c, Context<Counter>& cx) {
    c.bump(cx);
    order.push_back(c.value);  // still inside the update: the event has not arrived yet
  });
  EXPECT_EQ(watcher.read(app).seen, std::vector<int>{1});
  EXPECT_EQ(order, (std::vector<int>{1, -1}));

  auto weak = watcher.downgrade();
  // This was the last strong handle, so the watcher goes away and the weak handle can no longer be
  // upgraded.
  watcher = {};
  EXPECT_FALSE(weak.upgrade());
  counter.update(app, [](Counter& c, Context<Counter>& cx) { c.bump(cx); });  // no subscriber left
  EXPECT_EQ(counter.read(app).value, 2);
}

TEST(App, UpdatingAnotherEntityFromAnUpdate) {
  TestApp t;
  App& app = t.app();
  auto a = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  auto b = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
  a.update(app, [&](Counter& self, Context<Counter>& cx) {
    // b is updated while a's update is still running; a must remain writable afterwards, which the
    // next assignment checks.
    b.update(cx.app(), [](Counter& other, Context<Counter>& ocx) { other.bump(ocx); });
    self.value = 10;
  });
  EXPECT_EQ(a.read(app).value, 10);
  EXPECT_EQ(b.read(app).value, 1);
}

TEST(App, TasksPostedFromAnotherThreadRunOnTheUiThread) {
  TestApp t;
  App& app = t.app();
  auto ui_thread = std::this_thread::get_id();
  std::atomic<bool> ran{false};
  std::thread::id ran_on;
  // The executor is fetched on the UI thread, and the worker uses nothing else of the application.
  auto exec = app.executor();
  std::thread worker([&] {
    exec.post([&](App&) {
      ran_on = std::this_thread::get_id();
      ran = true;
    });
  });
  // The worker has ended before the loop is pumped, so the posted task must outlive the thread
  // that posted it.
  worker.join();
  ASSERT_TRUE(t.run_until([&] { return ran.load(); }));
  EXPECT_EQ(ran_on, ui_thread);
}

TEST(App, IntervalTimersRunUntilTheirOwnerIsDropped) {
  TestApp t;
  App& app = t.app();
  // Counts the same ticks outside the entity, because the watcher's own count cannot be read once
  // it is dropped.
  int outside = 0;
  auto w = app.new_entity<Watcher>([&](Context<Watcher>& cx) {
    cx.every(50ms, [&](Watcher& self, Context<Watcher>&) {
      ++self.ticks;
      ++outside;
    });
    return Watcher{};
  });
  auto start = app.now();
  ASSERT_TRUE(t.run_until([&] { return w.read(app).ticks >= 2; }));
  // Two ticks of 50 ms should take about 100 ms; the bound leaves 10 ms for timer rounding.
  EXPECT_GE(app.now() - start, 90ms);
  w = {};
  int at_drop = outside;
  // Long enough for three more ticks if the timer had survived its owner.
  auto until = app.now() + 160ms;
  while (app.now() < until) t.run_pending();
  EXPECT_EQ(outside, at_drop);
}

TEST(App, TimeoutFiresOnce) {
  TestApp t;
  int fired = 0;
  auto sub = t.app().set_timeout(10ms, [&](App&) { ++fired; });
  ASSERT_TRUE(t.run_until([&] { return fired == 1; }));
  // Four times the timeout, so a timer that repeated would show up in the count.
  auto until = t.app().now() + 40ms;
  while (t.app().now() < until) t.run_pending();
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(sub.active());
}

TEST(App, ClipboardRoundTripsPlainText) {
  TestApp t;
  t.app().clipboard().write_text("héllo\nwörld");
  EXPECT_EQ(t.app().clipboard().read_text(), "héllo\nwörld");
}

TEST(App, ClosingTheMainWindowRemovesIt) {
  TestApp t;
  using namespace vy::ui::testing;
  auto v = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement { return div(); });
  {
    TestWindow w(t, {100, 100}, v);
    // The window closes while its TestWindow is still in scope, so the helper is also destroyed
    // after its window has closed.
    w.window().close();
  }
  EXPECT_TRUE(t.app().windows().empty());
  // Lets work still queued run now that the window is gone.
  t.run_pending();
}

// A close the user asks for goes through the close guard; close() asks nothing.
TEST(App, TheCloseGuardDecidesTheClosesTheUserAsksFor) {
  TestApp t;
  using namespace vy::ui::testing;
  auto v = make_view(t.app(), [](Window&, Context<FnView>&) -> AnyElement { return div(); });
  TestWindow w(t, {100, 100}, v);
  int asked = 0;
  bool allow = false;
  w.window().set_close_guard([&] {
    ++asked;
    return allow;
  });
  w.window().request_close();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(t.app().windows().size(), 1u);
  // close_allowed() asks the guard as well: the refused request made the count 1, this call makes
  // it 2 and the next request 3.
  EXPECT_FALSE(w.window().close_allowed());
  allow = true;
  w.window().request_close();
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(t.app().windows().empty());
  t.run_pending();

  TestWindow second(t, {100, 100}, v);
  // This guard would refuse and count, so an unchanged count of 3 shows that close() bypassed it.
  second.window().set_close_guard([&] {
    ++asked;
    return false;
  });
  second.window().close();
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(t.app().windows().empty());
  t.run_pending();
}

namespace {

// The example of ui/ui.h, kept compiling and working.
struct Increment {
  static constexpr std::string_view action_name = "counter::Increment";
};

// Counts up on the Increment action and on a left press alike. Each handler calls notify so that
// the number drawn as the last child is rendered again.
struct DocCounter {
  int n = 0;
  FocusHandle focus;
  AnyElement render(Window&, Context<DocCounter>& cx) {
    return div()
        .id("counter")
        .key_context("Counter")
        .track_focus(focus)
        .flex()
        .items_center()
        .gap(px(8))
        .p(rems(0.5))
        .rounded(6)
        .bg(rgb(0x2b2d31))
        .hover([](HoverStyle& h) { h.background = rgb(0x34363c); })
        .on_action<Increment>(cx.listener<Increment>(
            [](DocCounter& c, const Increment&, Window&, Context<DocCounter>& cx) {
              ++c.n;
              cx.notify();
            }))
        .on_mouse_down(MouseButton::Left,
                       cx.listener<MouseDownEvent>([](DocCounter& c, const MouseDownEvent&, Window&,
                                                      Context<DocCounter>& cx) {
                         ++c.n;
                         cx.notify();
                       }))
        .child(svg("icons/plus.svg").size(px(14)))
        .child(std::to_string(n));
  }
};

}  // namespace

TEST(App, DocumentedCounterExampleWorks) {
  TestApp t;
  App& app = t.app();
  auto counter = app.new_entity<DocCounter>([](Context<DocCounter>& cx) {
    return DocCounter{0, cx.focus_handle()};
  });
  // The action must be registered before bind_keys, which refuses bindings that name an unknown
  // action.
  ASSERT_TRUE(app.register_actions<Increment>());
  ASSERT_TRUE(app.bind_keys({{"ctrl-+", "counter::Increment", "Counter"}}));
  TestWindow w(t, {200, 100}, counter);
  // The press raises n to 1 and focuses the element, putting the "Counter" key context in effect;
  // the shortcut then makes it 2.
  w.click(w.find_by_text("0")->center());  // focuses and counts
  EXPECT_TRUE(w.key("ctrl-+"));
  EXPECT_EQ(counter.read(app).n, 2);
  EXPECT_TRUE(w.find_by_text("2"));
}
