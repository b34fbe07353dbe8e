#include "core/indexer/parse_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

TEST(ParseGateTest, PassesThatFitGoTogetherAndALargeOneGoesAlone) {
  vy::ParseGate gate(100);
  {
    // Each would wait forever if the gate let fewer in.
    vy::ParseGate::Pass first(gate, 60);
    vy::ParseGate::Pass second(gate, 40);
  }
  vy::ParseGate::Pass alone(gate, 500);
}

TEST(ParseGateTest, APassThatDoesNotFitWaitsForTheTextInFlight) {
  vy::ParseGate gate(100);
  std::optional<vy::ParseGate::Pass> held(std::in_place, gate, 60);
  std::atomic<bool> admitted{false};
  std::thread waiter([&] {
    vy::ParseGate::Pass pass(gate, 60);
    admitted = true;
  });
  // A small file still passes beside the held one while the other waits.
  { vy::ParseGate::Pass small(gate, 30); }
  EXPECT_FALSE(admitted.load());
  held.reset();
  waiter.join();
  EXPECT_TRUE(admitted.load());
}

TEST(ParseGateTest, ATryIsRefusedAtOnceAndHoldsNothing) {
  vy::ParseGate gate(100);
  std::optional<vy::ParseGate::Pass> held(std::in_place, gate, 60);
  {
    vy::ParseGate::Pass refused(gate, 60, std::try_to_lock);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(gate.has_room_for(40));
    vy::ParseGate::Pass fits(gate, 40, std::try_to_lock);
    EXPECT_TRUE(fits);
    EXPECT_FALSE(gate.has_room_for(1));
  }
  held.reset();
  // Nothing in flight: even a pass over the budget goes in.
  vy::ParseGate::Pass alone(gate, 500, std::try_to_lock);
  EXPECT_TRUE(alone);
}

}  // namespace
