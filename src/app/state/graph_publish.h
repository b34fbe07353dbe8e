#pragma once
// The turn the graph's publications take: held from taking a snapshot of the graph to publishing
// it, so that refreshes close together (a watch's, a reindex's) publish in the order they took
// their snapshots and the last one published is the newest. One per process, as the state is.

#include <mutex>

namespace vy::app {

std::mutex& graph_publish_turn();

}  // namespace vy::app
