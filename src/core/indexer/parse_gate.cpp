/*
 * Admits a parse by adding its bytes to a mutex-guarded total, blocking or in one try, and
 * subtracts them on destruction.
 */
#include "core/indexer/parse_gate.h"

namespace vy {

ParseGate::Pass::Pass(ParseGate& gate, size_t bytes) : gate_(gate), bytes_(bytes) {
  std::unique_lock lock(gate.mutex_);
  gate.changed_.wait(lock, [&] { return gate.fits(bytes); });
  gate.in_flight_ += bytes;
}

ParseGate::Pass::Pass(ParseGate& gate, size_t bytes, std::try_to_lock_t)
    : gate_(gate), bytes_(bytes) {
  std::lock_guard lock(gate.mutex_);
  held_ = gate.fits(bytes);
  if (held_) gate.in_flight_ += bytes;
}

ParseGate::Pass::~Pass() {
  if (!held_) return;
  {
    std::lock_guard lock(gate_.mutex_);
    gate_.in_flight_ -= bytes_;
  }
  // Waiters differ in size: waking just one could pick a pass that still does not fit.
  gate_.changed_.notify_all();
}

bool ParseGate::has_room_for(size_t bytes) {
  std::lock_guard lock(mutex_);
  return fits(bytes);
}

}  // namespace vy
