/*
 * Checks the guards of the reader-writer lock and the mutex. Threads and the non-blocking tries
 * show who may hold a lock together, and that a waiting writer goes ahead of readers who come
 * later. Loops on several threads then add to the guarded value; a lost update would show in the
 * final count.
 */
#include "core/runtime/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace vy {
namespace {

using namespace std::chrono_literals;

// Polls for about five seconds (500 tries, 10 ms apart), then checks one last time.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 500; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

TEST(RwLock, WaitingWriterBlocksNewReaders) {
  RwLock<int> lock(0);
  std::atomic<bool> writer_done{false};
  std::atomic<bool> late_reader_saw_write{false};
  std::atomic<bool> late_reader_done{false};

  // Held in an optional so that the guard can be released midway through the test.
  auto first_reader = std::make_optional(lock.read());
  std::jthread writer([&] {
    auto guard = lock.write();
    *guard = 1;
    writer_done = true;
  });
  // Until the writer is counted as waiting, a new reader could rightly get in and the next check
  // would fail.
  ASSERT_TRUE(eventually([&] { return lock.waiting_writers() == 1; }));
  // A reader arriving while the writer waits must queue behind it, though only readers hold the
  // lock.
  EXPECT_FALSE(lock.try_read().has_value());
  std::jthread late_reader([&] {
    auto guard = lock.read();
    late_reader_saw_write = *guard == 1;
    late_reader_done = true;
  });
  // Gives the late reader time to slip past the writer if the lock let it.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(late_reader_done);
  EXPECT_FALSE(writer_done);

  first_reader.reset();
  writer.join();
  late_reader.join();
  EXPECT_TRUE(writer_done);
  // Seeing 1 proves that the writer went first.
  EXPECT_TRUE(late_reader_saw_write);
}

TEST(RwLock, ReadersShareAndWritersExclude) {
  RwLock<std::vector<int>> lock;
  {
    auto a = lock.read();
    auto b = lock.try_read();
    EXPECT_TRUE(b.has_value());
    EXPECT_FALSE(lock.try_write().has_value());
  }
  {
    auto w = lock.write();
    w->push_back(1);
    EXPECT_FALSE(lock.try_read().has_value());
  }
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The temporary guard lives to the end of the statement, so each push has its own lock.
      for (int i = 0; i < 1000; ++i) lock.write()->push_back(i);
    });
  }
  // Destroying a jthread joins it, so the pushes are finished: 4 * 1000 plus the one above.
  threads.clear();
  EXPECT_EQ(lock.read()->size(), 4001u);
}

TEST(RwLock, CountsTheWriteGuardsItHandsOut) {
  RwLock<int> lock(0);
  EXPECT_EQ(lock.write_count(), 0u);
  { auto r = lock.read(); }
  { auto r = lock.try_read(); }
  EXPECT_EQ(lock.write_count(), 0u);
  { *lock.write() = 1; }
  {
    auto w = lock.try_write();
    ASSERT_TRUE(w);
    auto refused = lock.try_write();  // a refused try counts nothing
    EXPECT_FALSE(refused);
  }
  // One from write() and one from the try_write() that succeeded.
  EXPECT_EQ(lock.write_count(), 2u);
}

TEST(Mutex, GuardGivesExclusiveAccess) {
  Mutex<int> counter(0);
  {
    auto guard = counter.lock();
    EXPECT_FALSE(counter.try_lock().has_value());
  }
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) ++*counter.lock();
    });
  }
  threads.clear();
  EXPECT_EQ(*counter.lock(), 4000);
}

}  // namespace
}  // namespace vy
