#pragma once
// Time source interface, so code that reads the time can be tested with a ManualClock.

#include <chrono>
#include <mutex>
#include <string>

namespace vy {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point wall_now() const = 0;
  virtual std::chrono::steady_clock::time_point monotonic_now() const = 0;
};

// The real clocks.
const Clock& system_clock();

// The local time now as "2026-05-04T09-30-12": a file name that sorts by time and needs no
// quoting.
std::string time_name();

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
