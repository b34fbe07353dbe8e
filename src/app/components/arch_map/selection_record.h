#pragma once
// What the scoped graph says about the selected node: a copy of it and one row per scoped edge
// that ends or starts at it, each list sorted (stably) by the other node's title bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/components/arch_map/map_scope.h"

namespace vy::app {

// The other end of one edge.
struct RelationRow {
  std::string title;
  std::string kind_label;
  std::optional<std::string> file_path;
  std::uint32_t node_id = 0;
  EdgeKind edge_kind = EdgeKind::Contains;
  friend bool operator==(const RelationRow&, const RelationRow&) = default;
};

struct SelectionRecord {
  GraphNode node;
  std::vector<RelationRow> incoming;
  std::vector<RelationRow> outgoing;
};

// None without a selection or when no scoped node has the id. `lookup` is index_nodes_by_id of the
// scoped nodes when the caller has it.
std::optional<SelectionRecord> collect_selection_record(const ScopedGraph& scoped,
                                                        std::optional<std::uint32_t> selected_node,
                                                        const NodeLookup* lookup = nullptr);

std::string_view edge_kind_label(EdgeKind kind, bool russian);

}  // namespace vy::app
