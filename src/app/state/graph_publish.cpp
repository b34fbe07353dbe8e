/*
 * Owns the process-wide publication mutex, created on the first call.
 */
#include "app/state/graph_publish.h"

namespace vy::app {

std::mutex& graph_publish_turn() {
  static std::mutex turn;
  return turn;
}

}  // namespace vy::app
