#pragma once
// How a change to the selected node could travel to the data, API and UI layers: for each of them
// but the node's own, the nearest node of that layer and one shortest chain to it over the scoped
// edges, direction ignored, at most MAX_PATH_DEPTH hops.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/components/arch_map/map_scope.h"

namespace vy::app {

inline constexpr std::uint64_t MAX_PATH_DEPTH = 6;

struct PathStep {
  std::string title;
  std::uint32_t node_id = 0;
  friend bool operator==(const PathStep&, const PathStep&) = default;
};

struct PropagationPath {
  std::vector<PathStep> steps;       // from the selected node to the target; two or more
  std::vector<EdgeKind> edge_kinds;  // entry i joins steps i and i + 1
  std::uint8_t layer = 0;            // 1 data, 2 API, 3 UI
  friend bool operator==(const PropagationPath&, const PropagationPath&) = default;
};

// In ascending layer order; among equally near nodes the one reached first in edge-list order. A
// chain through a node that is not among the scoped nodes is dropped whole, so every hop's kind
// joins the two steps beside it.
std::vector<PropagationPath> find_propagation_paths(const ScopedGraph& scoped,
                                                    const GraphNode& selected);

// "data" ("БД"), "API", "UI"; "-" for any other code.
std::string_view instruction_layer_name(std::uint8_t layer, bool russian);

// The assistant instruction for a non-empty path list.
std::string build_propagation_instruction(std::string_view title,
                                          std::span<const PropagationPath> paths, bool russian);

}  // namespace vy::app
