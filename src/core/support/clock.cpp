/*
 * Supplies the real time through a stateless clock and a settable time through ManualClock, whose
 * mutex guards both of its values against concurrent setters. A separate helper formats the local
 * time as text.
 */
#include "core/support/clock.h"

#include <ctime>

#include "core/support/never_destroyed.h"

namespace vy {
namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point wall_now() const override {
    return std::chrono::system_clock::now();
  }
  std::chrono::steady_clock::time_point monotonic_now() const override {
    return std::chrono::steady_clock::now();
  }
};

}  // namespace

std::string time_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // A four-digit year gives 19 characters plus the terminator; if the text did not fit, strftime
  // would return 0 and the result would be empty.
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &local);
  return std::string(text, length);
}

const Clock& system_clock() {
  static const NeverDestroyed<SystemClock> clock;
  return *clock;
}

ManualClock::ManualClock() : ManualClock(std::chrono::system_clock::time_point{}, {}) {}

ManualClock::ManualClock(std::chrono::system_clock::time_point wall,
                         std::chrono::steady_clock::time_point monotonic)
    : wall_(wall), monotonic_(monotonic) {}

std::chrono::system_clock::time_point ManualClock::wall_now() const {
  std::lock_guard lock(mutex_);
  return wall_;
}

std::chrono::steady_clock::time_point ManualClock::monotonic_now() const {
  std::lock_guard lock(mutex_);
  return monotonic_;
}

// Leaves the monotonic time alone, so a jump of the wall clock can be simulated.
void ManualClock::set_wall(std::chrono::system_clock::time_point wall) {
  std::lock_guard lock(mutex_);
  wall_ = wall;
}

void ManualClock::set_monotonic(std::chrono::steady_clock::time_point monotonic) {
  std::lock_guard lock(mutex_);
  monotonic_ = monotonic;
}

void ManualClock::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  // Each cast truncates to its clock's own tick: where the system clock counts microseconds and
  // the steady clock nanoseconds, advancing by 1500 ns adds 1000 ns here and 1500 ns below.
  wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  monotonic_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
}

}  // namespace vy
