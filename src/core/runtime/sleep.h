#pragma once

#include <chrono>
#include <stop_token>

namespace vy {

// Sleeps for the duration unless stop is requested first. Returns false when woken by a stop
// request (including one made before the call).
bool sleep_for(std::chrono::milliseconds duration, std::stop_token stop);

}  // namespace vy
