#pragma once
// The architecture map's layout: one position per node of the last synchronised graph snapshot, in
// layout units (y grows downwards on the board). The jobs that build a snapshot synchronise the
// layout under the write lock of the state's map_layout before they publish the snapshot, so known
// nodes keep their place (a dragged node stays where the user put it) and new nodes are placed on
// a spiral around the origin. Nothing of it is saved.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/graph/graph_records.h"

namespace vy::app {

inline constexpr float SPIRAL_BASE_RADIUS = 30.0f;
inline constexpr float SPIRAL_RADIUS_STEP = 25.0f;
inline constexpr float SPIRAL_ANGLE_STEP = 0.5f;  // radians

// Visual kind codes of the map's cards: File 0, Function 1, Struct/Class/Enum/Interface/Trait 2,
// UiComponent 3, ApiEndpoint 4, DbModel 5, Import 6.
std::uint8_t kind_code_of(const NodeKind& kind);

struct PhysicsNode {
  SharedText title;       // the node's title at the last synchronisation
  SharedText kind_label;  // its kind label at the last synchronisation
  float x = 0;
  float y = 0;
  std::uint32_t id = 0;
  std::uint8_t kind_code = 0;
  bool placed_by_user = false;  // dragged: the board keeps it where it was dropped

  friend bool operator==(const PhysicsNode&, const PhysicsNode&) = default;
};

struct PhysicsGraph {
  std::vector<PhysicsNode> nodes;                        // snapshot node order
  std::unordered_map<std::uint32_t, std::size_t> by_id;  // node id -> position in nodes

  // Rebuilds the layout for the snapshot: every known id keeps its x, y and placed_by_user (titles,
  // kind labels and kind codes follow the snapshot), every other node goes to the spiral place of
  // its position i in the snapshot's node list. Ids no longer in the snapshot are dropped. The
  // caller holds the write lock of the layout member.
  void sync_from_graph(const GraphSnapshot& snapshot);

  // The record of a node id, or nullptr.
  PhysicsNode* find(std::uint32_t id);
  const PhysicsNode* find(std::uint32_t id) const;
};

// The spiral place of the node at position i of a snapshot (32-bit arithmetic).
void spiral_position(std::size_t i, float& x, float& y);

}  // namespace vy::app
