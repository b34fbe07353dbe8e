/*
 * Runs jobs on the thread pool and watches its workers, its handles and its shutdown. Jobs that
 * block until others have started force the pool to grow; short retire times then let it shrink
 * back to its core. Jobs capture the tests' local variables by reference, so each test joins its
 * handles or destroys the runtime before those go away. Other cases cover exceptions thrown by
 * jobs, stopping through tokens, and a runtime whose last owner is one of its own jobs.
 */
#include "core/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/sleep.h"

namespace vy {
namespace {

using namespace std::chrono_literals;

// The deadline uses the steady clock, so changes to the system time cannot shorten or stretch it.
// The condition is tested once more after the deadline, so a late wakeup does not fail it by
// itself.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

TEST(Runtime, GrowsWhenEveryWorkerIsBlocked) {
  Runtime runtime(2);
  constexpr int kJobs = 3;  // one more than the core workers
  std::atomic<int> arrived{0};
  std::atomic<int> released{0};
  std::vector<TaskHandle> handles;
  for (int i = 0; i < kJobs; ++i) {
    handles.push_back(runtime.spawn("latch", [&](std::stop_token) {
      ++arrived;
      // Each job blocks until all have started: only possible if the pool grew past its core.
      if (eventually([&] { return arrived.load() == kJobs; })) ++released;
    }));
  }
  for (auto& h : handles) h.join();
  EXPECT_EQ(released.load(), kJobs);
  EXPECT_GE(runtime.worker_count(), 3u);
}

TEST(Runtime, StartsWorkersOnlyAsJobsNeedThem) {
  Runtime runtime(RuntimeOptions{.core_workers = 4, .idle_retire = 30ms});
  // Creating the runtime starts no threads, even with four core workers allowed.
  EXPECT_EQ(runtime.worker_count(), 0u);
  EXPECT_EQ(runtime.blocking_thread_count(), 0u);
  runtime.spawn("one", [](std::stop_token) {}).join();
  EXPECT_EQ(runtime.worker_count(), 1u);
  // Started on demand, a core worker still stays once idle: it outlives the retire time.
  sleep_for(100ms, std::stop_token());
  EXPECT_EQ(runtime.worker_count(), 1u);
  std::atomic<bool> ran{false};
  runtime.spawn("again", [&](std::stop_token) { ran = true; }).join();
  EXPECT_TRUE(ran);
  // The idle worker was reused; a second one would make this 2.
  EXPECT_EQ(runtime.worker_count(), 1u);
}

TEST(Runtime, IdleExtraWorkersRetire) {
  Runtime runtime(RuntimeOptions{.core_workers = 1, .idle_retire = 30ms});
  std::atomic<int> arrived{0};
  std::vector<TaskHandle> handles;
  for (int i = 0; i < 3; ++i) {
    handles.push_back(runtime.spawn("wait", [&](std::stop_token) {
      ++arrived;
      eventually([&] { return arrived.load() == 3; });
    }));
  }
  for (auto& h : handles) h.join();
  EXPECT_GE(runtime.worker_count(), 3u);
  // Only the workers above the core of one retire, so the count settles at 1 and not at 0.
  EXPECT_TRUE(eventually([&] { return runtime.worker_count() == 1; }));
  // The pool still works after shrinking.
  std::atomic<bool> ran{false};
  runtime.spawn("again", [&](std::stop_token) { ran = true; }).join();
  EXPECT_TRUE(ran);
}

TEST(Runtime, ExceptionEndsOnlyThatJobAndCallsTheHook) {
  // The hook is called on worker threads, so the vectors it fills need the lock.
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> reports;
  std::vector<std::string> locations;
  set_job_exception_hook(
      [&](std::string_view thread, std::string_view location, std::string_view what) {
        std::lock_guard lock(mutex);
        reports.emplace_back(thread, what);
        locations.emplace_back(location);
      });
  {
    Runtime runtime(1);
    auto bad =
        runtime.spawn("index-build", [](std::stop_token) { throw std::runtime_error("boom"); });
    bad.join();
    EXPECT_TRUE(bad.is_finished());
    // An int is not a std::exception and has no what(), so the hook gets a fixed text for it.
    auto odd = runtime.spawn("odd", [](std::stop_token) { throw 42; });
    odd.join();
    std::atomic<bool> ran{false};
    runtime.spawn("next", [&](std::stop_token) { ran = true; }).join();
    EXPECT_TRUE(ran);
  }
  // The hook refers to local variables of this test and must be cleared before they go. The
  // runtime is destroyed first, so no job is left that could call it.
  set_job_exception_hook(nullptr);
  std::lock_guard lock(mutex);
  ASSERT_EQ(reports.size(), 2u);
  // The thread reported is the worker's name; the job's own name arrives as the location.
  EXPECT_EQ(reports[0].first, "vy-ide-worker");
  EXPECT_EQ(reports[0].second, "boom");
  EXPECT_EQ(locations[0], "index-build");
  EXPECT_EQ(reports[1].second, "unknown exception");
}

TEST(Runtime, AbortStopsABlockedJobAndShutdownStopsTheRest) {
  // Both flags start at the value that fails the test, so the jobs themselves must change them.
  std::atomic<bool> slept_fully{true};
  std::atomic<bool> shutdown_woke{false};
  {
    Runtime runtime(1);
    auto job = runtime.spawn("sleeper",
                             [&](std::stop_token stop) { slept_fully = sleep_for(100s, stop); });
    EXPECT_FALSE(job.is_finished());
    job.abort();
    job.join();
    EXPECT_TRUE(job.is_aborted());
    EXPECT_FALSE(slept_fully);

    std::atomic<int> started{0};
    runtime.spawn("forever", [&](std::stop_token stop) {
      ++started;
      shutdown_woke = !sleep_for(100s, stop);
    });
    runtime.spawn_blocking([&](std::stop_token stop) {
      ++started;
      sleep_for(100s, stop);
    });
    // Both jobs must be running before the scope ends; a job that never started would not set
    // shutdown_woke.
    ASSERT_TRUE(eventually([&] { return started == 2; }));
    // The spawn_blocking job is counted apart from the pool's workers.
    EXPECT_EQ(runtime.blocking_thread_count(), 1u);
  }  // the destructor requests stop and joins
  EXPECT_TRUE(shutdown_woke);
}

TEST(Runtime, SpawnAfterShutdownAndDefaultHandlesAreFinished) {
  // A handle without a job counts as finished, and abort and join on it return at once.
  TaskHandle none;
  EXPECT_TRUE(none.is_finished());
  none.abort();
  none.join();

  Runtime runtime(1);
  std::string seen;
  // Joining first makes it correct to read the plain string afterwards without a lock.
  runtime.spawn_blocking([&](std::stop_token) { seen = current_thread_name(); }).join();
  EXPECT_EQ(seen, "vy-ide-worker");
  runtime.shutdown();
  bool ran = false;
  // After shutdown a job is dropped without being run, and its handle is already finished, so a
  // caller that joins it does not hang.
  auto late = runtime.spawn("late", [&](std::stop_token) { ran = true; });
  EXPECT_TRUE(late.is_finished());
  EXPECT_FALSE(ran);
}

// The job holds the last reference to the runtime, so the runtime ends on its own worker; that
// worker must still run to its end over a pool that is alive (the sanitizer build reports it).
struct ThreadEnd {
  // Stays null on threads that are not watched, where the destructor does nothing.
  std::atomic<bool>* ended = nullptr;
  ~ThreadEnd() {
    if (ended) *ended = true;
  }
};
thread_local ThreadEnd thread_end;  // set by the thread that is watched, at its end

TEST(Runtime, AJobHoldingTheLastReferenceShutsTheRuntimeDownFromInside) {
  // Static because the worker writes to it at its very end, which could come after this function
  // has returned if the wait below runs out.
  static std::atomic<bool> worker_ended{false};
  std::atomic<bool> release{false};
  auto runtime = std::make_shared<Runtime>(1);
  // Observes the runtime's end without keeping it alive.
  std::weak_ptr<Runtime> weak = runtime;
  runtime->spawn("owner", [held = runtime, &release](std::stop_token) {
    thread_end.ended = &worker_ended;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  // Given up before the job is released, so that the job's copy is the last one and the destructor
  // runs on the worker.
  runtime.reset();
  release = true;
  ASSERT_TRUE(eventually([&] { return weak.expired(); }));
  // The weak pointer expires as soon as the last reference goes, before the worker has ended, so
  // the thread's end needs a wait of its own.
  EXPECT_TRUE(eventually([&] { return worker_ended.load(); }));
}

TEST(SleepFor, ReturnsTrueOnTimeoutAndFalseOnStop) {
  std::stop_source source;
  EXPECT_TRUE(sleep_for(5ms, source.get_token()));
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    source.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sleep_for(100s, source.get_token()));
  // Far less than the 100 s asked for, so the stop request ended the sleep and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50s);
  EXPECT_FALSE(sleep_for(100s, source.get_token()));  // already stopped
}

}  // namespace
}  // namespace vy
