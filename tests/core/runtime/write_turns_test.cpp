#include "core/runtime/write_turns.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vy {
namespace {

// Writers started in the opposite order still write in the order their turns were taken; a turn
// dropped unwaited, and the turns of another file, hold nobody up.
TEST(WriteTurns, TurnsOfOneFileRunInTheOrderTaken) {
  WriteTurns turns;
  std::vector<WriteTurns::Turn> taken;
  for (int i = 0; i < 6; ++i) taken.push_back(turns.take("/w/a.txt"));
  std::optional<WriteTurns::Turn> dropped = turns.take("/w/a.txt");
  const WriteTurns::Turn last = turns.take("/w/a.txt");
  const WriteTurns::Turn other = turns.take("/w/b.txt");
  other.wait();  // returns at once: a.txt's turns are not b.txt's

  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::jthread> writers;
  for (int i = 5; i >= 0; --i) {
    writers.emplace_back([&, i, turn = std::move(taken[static_cast<std::size_t>(i)])]() mutable {
      turn.wait();
      {
        const std::lock_guard lock(mutex);
        order.push_back(i);
      }
      turn = {};  // the turn ends here, before the thread does
    });
  }
  dropped.reset();
  last.wait();
  writers.clear();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace vy
