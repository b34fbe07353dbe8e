/*
 * Finds how a change to the selected node could reach the data, API and UI layers, and words the
 * result as an instruction. A breadth-first search runs from the node over the scoped graph and
 * notes for each reached node the one it came from; the chains are then read back from the targets
 * and turned round. build_propagation_instruction takes the finished paths and uses just their
 * layers. The search state is local to each call.
 */
#include "app/components/arch_map/propagation_paths.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>
#include <utility>

#include "app/components/arch_map/map_texts.h"

namespace vy::app {

namespace {

// The target layer of a node kind, or 0.
std::uint8_t target_layer(NodeKindTag kind) {
  switch (kind) {
    case NodeKindTag::DbModel:
      return 1;
    case NodeKindTag::ApiEndpoint:
      return 2;
    case NodeKindTag::UiComponent:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

std::vector<PropagationPath> find_propagation_paths(const ScopedGraph& scoped,
                                                    const GraphNode& selected) {
  // The node's own lane is no target: a node in lane 3 looks for layers 1 and 2, while one in lane
  // 4 or 5 looks for all three.
  const std::uint8_t own = lane_of_kind(selected.kind.tag);
  std::vector<std::uint8_t> targets;
  for (std::uint8_t layer : {1, 2, 3}) {
    if (layer != own) targets.push_back(layer);
  }
  const NodeLookup nodes = index_nodes_by_id(scoped.nodes);
  std::unordered_map<std::uint32_t, std::vector<std::pair<std::uint32_t, EdgeKind>>> adjacency;
  for (const GraphEdge& edge : scoped.edges) {
    adjacency[edge.from].emplace_back(edge.to, edge.kind);
    // Each edge is entered from both ends, so a path may run against an edge's direction.
    adjacency[edge.to].emplace_back(edge.from, edge.kind);
  }

  NodeIdSet visited{selected.id};
  std::unordered_map<std::uint32_t, std::pair<std::uint32_t, EdgeKind>> parent;
  std::unordered_map<std::uint8_t, std::uint32_t> found;
  std::deque<std::pair<std::uint32_t, std::uint64_t>> queue{{selected.id, 0}};
  auto all_found = [&] {
    return std::ranges::all_of(targets, [&](std::uint8_t t) { return found.contains(t); });
  };
  while (!queue.empty()) {
    auto [id, depth] = queue.front();
    queue.pop_front();
    // A node at the limit is reached but not expanded, so no path has more than MAX_PATH_DEPTH
    // hops.
    if (depth >= MAX_PATH_DEPTH) continue;
    if (auto it = adjacency.find(id); it != adjacency.end()) {
      for (auto [neighbour, kind] : it->second) {
        if (!visited.insert(neighbour).second) continue;
        parent[neighbour] = {id, kind};
        queue.emplace_back(neighbour, depth + 1);
        if (auto node = nodes.find(neighbour); node != nodes.end()) {
          if (std::uint8_t layer = target_layer(node->second->kind.tag)) {
            // Breadth-first order makes the first hit for a layer one with the fewest hops.
            // try_emplace keeps it against later hits, and ties fall to the order of the edges.
            found.try_emplace(layer, neighbour);
          }
        }
      }
    }
    if (all_found()) break;
  }

  std::vector<PropagationPath> paths;
  for (std::uint8_t layer : targets) {
    auto target = found.find(layer);
    if (target == found.end()) continue;
    std::vector<std::uint32_t> ids{target->second};
    std::vector<EdgeKind> kinds;
    bool linked = true;
    // Walks back to the start: for a chain 7, 9, 4 from selected node 7 it collects the ids 4, 9,
    // 7 and the two kinds between them, also backwards, hence the two reversals below.
    for (std::uint32_t cur = target->second; cur != selected.id;) {
      auto up = parent.find(cur);
      if (up == parent.end()) {
        linked = false;
        break;
      }
      kinds.push_back(up->second.second);
      cur = up->second.first;
      ids.push_back(cur);
    }
    if (!linked) continue;
    std::ranges::reverse(ids);
    std::ranges::reverse(kinds);
    PropagationPath path{{}, std::move(kinds), layer};
    bool complete = true;
    for (std::uint32_t id : ids) {
      auto node = nodes.find(id);
      if (node == nodes.end()) {
        complete = false;  // a hop through an unscoped node: its kinds would no longer line up
        break;
      }
      path.steps.push_back(PathStep{node->second->meta.title, id});
    }
    if (!complete || path.steps.size() < 2) continue;
    paths.push_back(std::move(path));
  }
  return paths;
}

std::string_view instruction_layer_name(std::uint8_t layer, bool russian) {
  switch (layer) {
    case 1:
      return map_text(MapText::InstructionLayerData, russian);
    case 2:
      return map_text(MapText::LaneApi, russian);
    case 3:
      return map_text(MapText::LaneUi, russian);
    default:
      return "-";
  }
}

std::string build_propagation_instruction(std::string_view title,
                                          std::span<const PropagationPath> paths, bool russian) {
  std::string layers;
  for (const PropagationPath& path : paths) {
    if (!layers.empty()) layers += ", ";
    layers += instruction_layer_name(path.layer, russian);
  }
  // The title fills the first mark and the layers the second. Paths to layers 1 and 3 give "data,
  // UI" in English.
  return map_text(MapText::Instruction, russian, title, layers);
}

}  // namespace vy::app
