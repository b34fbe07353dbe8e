#pragma once
// Where a walk back of the line diff stopped.

#include <cstddef>

namespace vy::app {

// The lines of each side the walk has not walked over; one of the two is zero.
struct WalkEnd {
  std::size_t old_left = 0;
  std::size_t new_left = 0;
  friend bool operator==(const WalkEnd&, const WalkEnd&) = default;
};

}  // namespace vy::app
