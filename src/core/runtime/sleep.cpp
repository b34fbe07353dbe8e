#include "core/runtime/sleep.h"

#include <condition_variable>
#include <mutex>

namespace vy {

bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any cv;
  std::unique_lock lock(mutex);
  // Nothing but the stop request (or the time) ends the wait; spurious wake-ups loop inside
  // wait_for.
  cv.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace vy
