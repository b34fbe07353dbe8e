#include "app/state/map_layout_sync.h"

#include <utility>

namespace vy::app {

void sync_map_layout(AppState& state, const GraphSnapshot& snapshot) {
  auto layout = state.map_layout.write();
  PhysicsGraph next;
  next.nodes.reserve(snapshot.nodes.size());
  for (const GraphNode& node : snapshot.nodes) {
    PhysicsNode entry;
    if (auto known = layout->by_id.find(node.id); known != layout->by_id.end()) {
      entry = layout->nodes[known->second];
    }
    entry.id = node.id;
    entry.title = node.meta.title;
    entry.kind_label = node.meta.kind_label;
    next.by_id[node.id] = next.nodes.size();
    next.nodes.push_back(std::move(entry));
  }
  *layout = std::move(next);
}

}  // namespace vy::app
