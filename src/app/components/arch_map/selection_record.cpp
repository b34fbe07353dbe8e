/*
 * Turns a node id and the scoped graph into a self-contained record. One pass over the edges files
 * each under incoming or outgoing by which of its ends is the selected node, finds the other end
 * through the id lookup and copies its texts into a row; both lists are then ordered by title. A
 * row carries the edge kind as an enum, and its wording comes separately from the label function
 * in the language asked for.
 */
#include "app/components/arch_map/selection_record.h"

#include <algorithm>

#include "app/components/arch_map/map_texts.h"

namespace vy::app {

namespace {

RelationRow row_of(const GraphNode& other, EdgeKind kind) {
  return RelationRow{other.meta.title, other.meta.kind_label, other.meta.file_path, other.id, kind};
}

// Rows with equal titles keep the order of the edges they came from.
void sort_by_title(std::vector<RelationRow>& rows) {
  // std::string compares as unsigned bytes: a prefix sorts first, upper case before lower case.
  std::ranges::stable_sort(
      rows, [](const RelationRow& a, const RelationRow& b) { return a.title < b.title; });
}

}  // namespace

std::optional<SelectionRecord> collect_selection_record(const ScopedGraph& scoped,
                                                        std::optional<std::uint32_t> selected_node,
                                                        const NodeLookup* lookup) {
  if (!selected_node) return std::nullopt;
  const std::uint32_t id = *selected_node;
  auto found = std::ranges::find_if(scoped.nodes, [&](const GraphNode& n) { return n.id == id; });
  if (found == scoped.nodes.end()) return std::nullopt;
  // Declared outside the branch because lookup may point at it until the edge loop is done.
  NodeLookup own;
  if (!lookup) {
    own = index_nodes_by_id(scoped.nodes);
    lookup = &own;
  }
  SelectionRecord record{*found, {}, {}};
  for (const GraphEdge& edge : scoped.edges) {
    // Two separate tests, not an either-or: an edge from node 5 to node 5 gives a row in both
    // lists. An edge whose other end is not in the lookup gives no row.
    if (edge.to == id) {
      if (auto from = lookup->find(edge.from); from != lookup->end()) {
        record.incoming.push_back(row_of(*from->second, edge.kind));
      }
    }
    if (edge.from == id) {
      if (auto to = lookup->find(edge.to); to != lookup->end()) {
        record.outgoing.push_back(row_of(*to->second, edge.kind));
      }
    }
  }
  sort_by_title(record.incoming);
  sort_by_title(record.outgoing);
  return record;
}

std::string_view edge_kind_label(EdgeKind kind, bool russian) {
  switch (kind) {
    case EdgeKind::Contains:
      return map_text(MapText::EdgeContains, russian);
    case EdgeKind::Imports:
      return map_text(MapText::EdgeImports, russian);
    case EdgeKind::Inherits:
      return map_text(MapText::EdgeInherits, russian);
    case EdgeKind::Implements:
      return map_text(MapText::EdgeImplements, russian);
    case EdgeKind::Instantiates:
      return map_text(MapText::EdgeInstantiates, russian);
    case EdgeKind::References:
      return map_text(MapText::EdgeReferences, russian);
    case EdgeKind::MutatesState:
      return map_text(MapText::EdgeMutatesState, russian);
  }
  // Reached only by a value outside the listed kinds, which is then labelled as Contains.
  return map_text(MapText::EdgeContains, russian);
}

}  // namespace vy::app
