/*
 * Guards one cached answer with a mutex and a probing flag, so a single caller probes while others
 * wait on the condition variable.
 */
#include "core/execution/docker_availability.h"

namespace vy {

std::optional<bool> DockerAvailability::get_or_probe(const Probe& probe, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!value_) {
    if (!probing_) {
      probing_ = true;
      // Unlocked during the probe, so that peek does not block and waiting callers can still react
      // to their stop request.
      lock.unlock();
      const std::optional<bool> answer = probe();
      lock.lock();
      probing_ = false;
      if (answer) value_ = answer;
      changed_.notify_all();
      return answer;
    }
    if (!changed_.wait(lock, stop, [&] { return value_.has_value() || !probing_; })) {
      return std::nullopt;  // cancelled while another caller probes
    }
  }
  return value_;
}

std::optional<bool> DockerAvailability::peek() const {
  std::lock_guard lock(mutex_);
  return value_;
}

}  // namespace vy
