/*
 * Copies part of the live graph into a snapshot, compares two snapshots, and answers yes-or-no
 * questions about a parse result. Nothing here takes a lock: the functions that walk a
 * SemanticGraph rely on the caller to keep it unchanged meanwhile. Snapshots hold copied records,
 * so comparing them needs no graph.
 */
#include "core/graph/graph_queries.h"

#include <unordered_map>

namespace vy {

namespace {

// Equal edges must hash alike, which holds because just the compared fields go in. The multiplier
// and the shift treat the two ends differently, so that A to B and B to A tend to land apart.
struct EdgeHash {
  size_t operator()(const GraphEdge& e) const {
    return (static_cast<size_t>(e.from) * 0x9E3779B1u) ^ (static_cast<size_t>(e.to) << 8) ^
           static_cast<size_t>(e.kind);
  }
};

using EdgeSet = std::unordered_set<GraphEdge, EdgeHash>;

// Distinct edges in first-seen order, so delta lists come out in a fixed order.
std::vector<GraphEdge> distinct_edges(const std::vector<GraphEdge>& edges, EdgeSet& set) {
  std::vector<GraphEdge> out;
  for (const GraphEdge& e : edges) {
    // insert reports whether the edge was new; the filled set also serves the caller as the
    // membership test against the other snapshot.
    if (set.insert(e).second) out.push_back(e);
  }
  return out;
}

}  // namespace

GraphSnapshot node_subgraph_snapshot(const SemanticGraph& graph, NodeIndex start) {
  GraphSnapshot snapshot;
  // A dead start gives an empty snapshot.
  if (!graph.is_live_node(start)) return snapshot;
  std::unordered_set<NodeIndex> visited{start};
  std::vector<NodeIndex> order{start};
  std::vector<NodeIndex> stack{start};
  while (!stack.empty()) {
    NodeIndex node = stack.back();
    stack.pop_back();
    graph.for_each_outgoing(node, [&](EdgeIndex, const EdgeEnds& ends) {
      if (ends.kind != EdgeKind::Contains && ends.kind != EdgeKind::Imports) return;
      // Nodes are marked when found, not when popped, so an import cycle ends and no node is
      // listed twice.
      if (!visited.insert(ends.to).second) return;
      order.push_back(ends.to);
      stack.push_back(ends.to);
    });
  }
  snapshot.nodes.reserve(order.size());
  for (NodeIndex node : order) snapshot.nodes.push_back(graph.build_graph_node(node));
  for (NodeIndex node : order) {
    // Here the edge kind is not filtered: a References edge between two visited nodes is included.
    graph.for_each_outgoing(node, [&](EdgeIndex, const EdgeEnds& ends) {
      if (visited.contains(ends.to)) snapshot.edges.push_back({ends.from, ends.to, ends.kind});
    });
  }
  graph.for_each_incoming(start, [&](EdgeIndex, const EdgeEnds& ends) {
    // An importer that was itself visited, as in a cycle, has its edge listed twice;
    // diff_graph_snapshots counts it once.
    if (ends.kind == EdgeKind::Imports) snapshot.edges.push_back({ends.from, ends.to, ends.kind});
  });
  return snapshot;
}

std::optional<GraphSnapshot> file_nodes_snapshot(const SemanticGraph& graph,
                                                 std::string_view path) {
  auto file = graph.file_node(path);
  if (!file) return std::nullopt;
  return node_subgraph_snapshot(graph, *file);
}

// With old nodes 1 and 2, and new nodes 2 (now with another title) and 3, node 1 is removed and
// both 2 and 3 are upserted.
GraphDelta diff_graph_snapshots(const GraphSnapshot& old_snapshot,
                                const GraphSnapshot& new_snapshot) {
  std::unordered_map<NodeIndex, const GraphNode*> old_nodes;
  std::unordered_set<NodeIndex> new_ids;
  for (const GraphNode& n : old_snapshot.nodes) old_nodes.emplace(n.id, &n);
  for (const GraphNode& n : new_snapshot.nodes) new_ids.insert(n.id);

  GraphDelta delta;
  std::unordered_set<NodeIndex> reported;
  for (const GraphNode& n : old_snapshot.nodes) {
    if (!new_ids.contains(n.id) && reported.insert(n.id).second)
      delta.removed_node_ids.push_back(n.id);
  }
  for (const GraphNode& n : new_snapshot.nodes) {
    auto it = old_nodes.find(n.id);
    if (it == old_nodes.end() || !(*it->second == n)) delta.upserted_nodes.push_back(n);
  }
  EdgeSet old_set, new_set;
  std::vector<GraphEdge> old_edges = distinct_edges(old_snapshot.edges, old_set);
  std::vector<GraphEdge> new_edges = distinct_edges(new_snapshot.edges, new_set);
  for (const GraphEdge& e : old_edges) {
    if (!new_set.contains(e)) delta.removed_edges.push_back(e);
  }
  for (const GraphEdge& e : new_edges) {
    if (!old_set.contains(e)) delta.added_edges.push_back(e);
  }
  return delta;
}

bool has_imports_or_references(const ParsedFile& file) {
  if (!file.imports.empty()) return true;
  for (const ParsedRelation& relation : file.relations) {
    if (relation.kind == EdgeKind::References &&
        relation.target_category != SymbolCategory::UiComponent) {
      return true;
    }
  }
  return false;
}

bool declares_endpoint_or_model(const ParsedFile& file) {
  for (const ParsedSymbol& symbol : file.symbols) {
    if (symbol.kind.tag == NodeKindTag::ApiEndpoint || symbol.kind.tag == NodeKindTag::DbModel)
      return true;
  }
  return false;
}

}  // namespace vy
