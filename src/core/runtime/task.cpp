/*
 * Every call works on the TaskState that handle copies share with the pool; the stop request and
 * the finished flag are separate, so an aborted job may still be running.
 */
#include "core/runtime/task.h"

#include "core/runtime/task_state.h"

namespace vy {

void TaskHandle::abort() {
  if (state_) state_->stop.request_stop();
}

void TaskHandle::join() {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  state_->done_cv.wait(lock, [&] { return state_->finished; });
}

bool TaskHandle::is_finished() const {
  if (!state_) return true;
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

bool TaskHandle::is_aborted() const {
  return state_ && state_->stop.stop_requested();
}

}  // namespace vy
