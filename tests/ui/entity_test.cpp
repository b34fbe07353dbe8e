// Faults of entity updates and threads that must not pass silently, and the Qt warning guard.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QtGlobal>
#include <memory>
#include <thread>

#include "fn_view.h"

using namespace vy::ui;
using namespace vy::ui::testing;

namespace {

// A minimal entity state: one number for an update to write.
struct Holder {
  int value = 0;
};

}  // namespace

TEST(EntityUpdate, DroppingTheLastHandleInsideItsOwnUpdateIsSafe) {
  // Under AddressSanitizer this was a heap use-after-free: the cell died with the update's context,
  // before the update's guard wrote to it.
  TestApp t;
  App& app = t.app();
  // The handle sits in a unique_ptr so that the callback can destroy it with reset() while
  // update() is still running on it.
  auto handle = std::make_unique<Entity<Holder>>(
      app.new_entity<Holder>([](Context<Holder>&) { return Holder{}; }));
  WeakEntity<Holder> weak = handle->downgrade();
  handle->update(app, [&](Holder& h, Context<Holder>&) {
    h.value = 1;
    handle.reset();  // the handle the update was called on, and the last one
  });
  // A weak handle does not keep the entity alive, so an empty upgrade() shows that the reset
  // released it.
  EXPECT_FALSE(weak.upgrade());
}

TEST(EntityUpdateDeathTest, UpdatingAnEntityInsideItsOwnUpdateStopsWithAClearError) {
  // The threadsafe style runs the test binary afresh for the death statement instead of carrying
  // on in a bare fork, which matters once threads are in play.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TestApp t;
        auto e = t.app().new_entity<Holder>([](Context<Holder>&) { return Holder{}; });
        e.update(t.app(), [&](Holder&, Context<Holder>& cx) {
          // The outer callback already holds this entity's state by reference, so a second update
          // of it has to end the process.
          e.update(cx.app(), [](Holder& h, Context<Holder>&) { ++h.value; });
        });
      },
      "was updated inside its own update");
}

TEST(UiThreadDeathTest, CallsFromAnotherThreadStopWithAClearError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Row {
    const char* name;
    std::function<void(TestApp&, Entity<Holder>&)> call;
    const char* message;
  } rows[] = {
      {"update",
       [](TestApp& t, Entity<Holder>& e) { e.update(t.app(), [](Holder&, Context<Holder>&) {}); },
       "Entity::update was called off the UI thread"},
      {"new_entity",
       [](TestApp& t, Entity<Holder>&) {
         t.app().new_entity<Holder>([](Context<Holder>&) { return Holder{}; });
       },
       "App::new_entity was called off the UI thread"},
      {"notify", [](TestApp& t, Entity<Holder>& e) { t.app().notify(e.id()); },
       "App::notify was called off the UI thread"},
  };
  for (const auto& row : rows) {
    // The app is built inside the statement, so it lives in the child process that dies and the
    // next row starts from an untouched parent. Only row.call runs on the worker; the app and the
    // entity are made on the thread that starts it.
    EXPECT_DEATH(
        {
          TestApp t;
          auto e = t.app().new_entity<Holder>([](Context<Holder>&) { return Holder{}; });
          std::thread worker([&] { row.call(t, e); });
          worker.join();
        },
        row.message)
        << row.name;
  }
}

TEST(QtMessages, AQtWarningFailsTheRunningTest) {
  // Passes only if the statement raises exactly one non-fatal failure containing this text, so a
  // warning that is merely printed fails here.
  EXPECT_NONFATAL_FAILURE(qWarning("QPainter::begin: Paint device returned engine == 0"),
                          "Qt warning: QPainter::begin: Paint device returned engine == 0");
  EXPECT_NONFATAL_FAILURE(qCritical("a critical message"),
                          "Qt critical message: a critical message");
}
