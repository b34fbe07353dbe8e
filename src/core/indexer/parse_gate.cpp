#include "core/indexer/parse_gate.h"

namespace vy {

ParseGate::Pass::Pass(ParseGate& gate, size_t bytes) : gate_(gate), bytes_(bytes) {
  std::unique_lock lock(gate.mutex_);
  gate.changed_.wait(
      lock, [&] { return gate.in_flight_ == 0 || gate.in_flight_ + bytes <= gate.budget_; });
  gate.in_flight_ += bytes;
}

ParseGate::Pass::~Pass() {
  {
    std::lock_guard lock(gate_.mutex_);
    gate_.in_flight_ -= bytes_;
  }
  gate_.changed_.notify_all();
}

}  // namespace vy
