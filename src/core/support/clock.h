#pragma once
// Time source interface, so code that reads the time can be tested with a ManualClock.

#include <chrono>
#include <mutex>

namespace vy {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point wall_now() const = 0;
  virtual std::chrono::steady_clock::time_point monotonic_now() const = 0;
};

// The real clocks.
const Clock& system_clock();

// A clock that moves only when told to; thread-safe.
class ManualClock : public Clock {
 public:
  ManualClock();
  ManualClock(std::chrono::system_clock::time_point wall,
              std::chrono::steady_clock::time_point monotonic);

  std::chrono::system_clock::time_point wall_now() const override;
  std::chrono::steady_clock::time_point monotonic_now() const override;

  void set_wall(std::chrono::system_clock::time_point wall);
  void set_monotonic(std::chrono::steady_clock::time_point monotonic);
  // Moves both clocks forward by `by`.
  void advance(std::chrono::nanoseconds by);

 private:
  mutable std::mutex mutex_;
  std::chrono::system_clock::time_point wall_;
  std::chrono::steady_clock::time_point monotonic_;
};

}  // namespace vy
