/*
 * Tests generated ids for their form and for repeats, then two clocks that each give a wall and a
 * monotonic reading. The manual clock is compared with exact times, while the real one can only be
 * checked for order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "core/support/clock.h"
#include "core/support/uuid.h"

namespace vy {
namespace {

TEST(Uuid, IsLowerCaseVersionFourAndUnique) {
  const auto well_formed = [](const std::string& id) {
    // The length is tested first, so the fixed indexes 14 and 19 are in range. Index 14 holds the
    // version digit, and index 19 the variant, whose top bits 10 leave only 8, 9, a or b.
    if (id.size() != 36 || id[14] != '4' ||
        std::string_view("89ab").find(id[19]) == std::string_view::npos) {
      return false;
    }
    for (size_t i = 0; i < id.size(); ++i) {
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      const bool hex = (id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f');
      if (dash ? id[i] != '-' : !hex) return false;
    }
    return true;
  };
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = uuid_v4();
    EXPECT_TRUE(well_formed(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  using namespace std::chrono;
  const system_clock::time_point wall{seconds(1'700'000'000)};
  ManualClock clock(wall, steady_clock::time_point{seconds(5)});
  const Clock& as_clock = clock;
  EXPECT_EQ(as_clock.wall_now(), wall);
  clock.advance(milliseconds(1500));
  EXPECT_EQ(as_clock.wall_now(), wall + milliseconds(1500));
  // One advance moves both readings: 5 s + 1500 ms = 6500 ms.
  EXPECT_EQ(as_clock.monotonic_now(), steady_clock::time_point{milliseconds(6500)});
  clock.set_wall(system_clock::time_point{});
  clock.set_monotonic(steady_clock::time_point{});
  EXPECT_EQ(clock.wall_now(), system_clock::time_point{});
  EXPECT_EQ(clock.monotonic_now(), steady_clock::time_point{});
}

TEST(Clock, SystemClockFollowsTheRealClocks) {
  const auto before = std::chrono::system_clock::now();
  // With no using directive for std::chrono in this test, the unqualified name is the project's
  // own clock.
  const auto wall = system_clock().wall_now();
  EXPECT_GE(wall, before);
  const auto first = system_clock().monotonic_now();
  // Equality is allowed because two readings can fall in the same tick.
  EXPECT_LE(first, system_clock().monotonic_now());
}

}  // namespace
}  // namespace vy
