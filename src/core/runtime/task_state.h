#pragma once
// Shared state behind a TaskHandle; internal to the runtime.

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace vy::detail {

struct TaskState {
  std::stop_source stop;
  std::mutex mutex;
  std::condition_variable done_cv;
  bool finished = false;

  void mark_finished() {
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    done_cv.notify_all();
  }
};

}  // namespace vy::detail
