/*
 * Rebuilds the node list from a graph snapshot while keeping the positions of nodes already
 * present. A sync fills a new vector and id map on the side, reading the old records through find,
 * and then replaces both together. Ids missing from the snapshot drop out, and new ones start on a
 * spiral.
 */
#include "app/physics/physics_graph.h"

#include <cmath>

namespace vy::app {

std::uint8_t kind_code_of(const NodeKind& kind) {
  switch (kind.tag) {
    case NodeKindTag::File:
      return 0;
    case NodeKindTag::Function:
      return 1;
    case NodeKindTag::Struct:
    case NodeKindTag::Class:
    case NodeKindTag::Enum:
    case NodeKindTag::Interface:
    case NodeKindTag::Trait:
      return 2;
    case NodeKindTag::UiComponent:
      return 3;
    case NodeKindTag::ApiEndpoint:
      return 4;
    case NodeKindTag::DbModel:
      return 5;
    case NodeKindTag::Import:
      return 6;
  }
  // Reached only by a tag outside the cases above, which then shares Function's code.
  return 1;
}

// The radius grows with the square root of the index: i = 0 gives (SPIRAL_BASE_RADIUS, 0), and i =
// 4 lies two radius steps further out.
void spiral_position(std::size_t i, float& x, float& y) {
  const float n = static_cast<float>(i);
  const float r = SPIRAL_RADIUS_STEP * std::sqrt(n) + SPIRAL_BASE_RADIUS;
  const float a = SPIRAL_ANGLE_STEP * n;
  x = r * std::cos(a);
  y = r * std::sin(a);
}

void PhysicsGraph::sync_from_graph(const GraphSnapshot& snapshot) {
  std::vector<PhysicsNode> next;
  next.reserve(snapshot.nodes.size());
  std::unordered_map<std::uint32_t, std::size_t> next_by_id;
  next_by_id.reserve(snapshot.nodes.size());
  for (std::size_t i = 0; i < snapshot.nodes.size(); ++i) {
    const GraphNode& node = snapshot.nodes[i];
    PhysicsNode record;
    if (const PhysicsNode* old = find(node.id)) {
      record.x = old->x;
      record.y = old->y;
      record.placed_by_user = old->placed_by_user;
    } else {
      // The slot is the node's index in the snapshot, not a count of new nodes.
      spiral_position(i, record.x, record.y);
    }
    record.id = node.id;
    record.title = node.meta.title;
    record.kind_label = node.meta.kind_label;
    record.kind_code = kind_code_of(node.kind);
    // With a repeated id both records stay in the list, and the map points to the later one.
    next_by_id[node.id] = next.size();
    next.push_back(std::move(record));
  }
  nodes = std::move(next);
  by_id = std::move(next_by_id);
}

// The pointer refers into `nodes`, so it must not be kept across a sync. An index past the end of
// `nodes` gives null, as an unknown id does.
PhysicsNode* PhysicsGraph::find(std::uint32_t id) {
  auto it = by_id.find(id);
  return it == by_id.end() || it->second >= nodes.size() ? nullptr : &nodes[it->second];
}

const PhysicsNode* PhysicsGraph::find(std::uint32_t id) const {
  auto it = by_id.find(id);
  return it == by_id.end() || it->second >= nodes.size() ? nullptr : &nodes[it->second];
}

}  // namespace vy::app
