#pragma once
// The copied form of the graph: plain node and edge records that views, search and the assistant's
// tools work on without holding the graph lock. Their texts are SharedText: copying a record, a
// snapshot or a layout shares the texts instead of copying them, and the records of one file share
// one block of its path.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_model/graph_model.h"
#include "core/support/shared_text.h"
#include "core/support/unicode.h"  // ascii_lowercase

namespace vy {

// Display record of a node, derived from the live graph when the node record is built.
struct GraphNodeMeta {
  SharedText title;
  SharedText kind_label;
  std::optional<SharedText> file_path;
  std::optional<SharedText> symbol_name;
  std::optional<GraphSourceSpan> source_span;
  SharedText search_text;

  friend bool operator==(const GraphNodeMeta&, const GraphNodeMeta&) = default;
};

struct GraphNode {
  NodeIndex id = 0;
  NodeKind kind;
  GraphNodeMeta meta;

  friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

struct GraphEdge {
  NodeIndex from = 0;
  NodeIndex to = 0;
  EdgeKind kind = EdgeKind::Contains;

  friend bool operator==(const GraphEdge&, const GraphEdge&) = default;
};

struct GraphSnapshot {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;

  friend bool operator==(const GraphSnapshot&, const GraphSnapshot&) = default;
};

// Difference between an old and a new snapshot. Edges compare as (from, to, kind); parallel
// duplicates count once. A node that keeps its id but changes in any field is upserted, not
// removed.
struct GraphDelta {
  std::vector<NodeIndex> removed_node_ids;
  std::vector<GraphEdge> removed_edges;
  std::vector<GraphNode> upserted_nodes;
  std::vector<GraphEdge> added_edges;

  bool empty() const {
    return removed_node_ids.empty() && removed_edges.empty() && upserted_nodes.empty() &&
           added_edges.empty();
  }
  friend bool operator==(const GraphDelta&, const GraphDelta&) = default;
};

// "File", "Function", "UI Component", … as shown to users.
std::string_view kind_label(NodeKindTag tag);
// The variant name used in the stored form: "File", "UiComponent", "ApiEndpoint", …
std::string_view node_kind_name(NodeKindTag tag);
// "Contains", "Imports", … as stored.
std::string_view edge_kind_name(EdgeKind kind);

}  // namespace vy
