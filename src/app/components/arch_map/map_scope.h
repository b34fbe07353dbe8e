#pragma once
// What one frame of the map shows: the scoped graph (the whole copy in FullMap mode, the active
// file's context copy in Context mode), safe mode for large scopes, the layer filter with the
// direct neighbours of its matches, and at most MAX_VISIBLE_NODES visible nodes grown breadth-first
// from a focus node. Every rule treats an edge as joining its ends both ways; lists keep the
// snapshot's order.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "app/components/arch_map/map_types.h"
#include "app/physics/file_path_index.h"
#include "core/graph/graph_records.h"

namespace vy::app {

struct ScopedGraph {
  std::span<const GraphNode> nodes;
  std::span<const GraphEdge> edges;
};

// Node id -> node of a list (a later node with the same id replaces an earlier one). Points into
// the list it was built over.
using NodeLookup = std::unordered_map<std::uint32_t, const GraphNode*>;
NodeLookup index_nodes_by_id(std::span<const GraphNode> nodes);

// The File node of the node's file: its own path for a File, the file path (else the target) for
// an Import, the file path for everything else; none when that is absent or not indexed.
std::optional<std::uint32_t> file_node_of(const GraphNode& node, const FilePathIndex& index);

// The start file and every file within SLICE_PASSES file-level hops of it; two files are adjacent
// when an edge of any kind joins a node of one to a node of the other.
NodeIdSet context_file_slice(std::span<const GraphNode> nodes, std::span<const GraphEdge> edges,
                             std::uint32_t start);
// The nodes whose file is in the slice.
NodeIdSet collect_slice_nodes(std::span<const GraphNode> nodes, const FilePathIndex& index,
                              const NodeIdSet& slice);
// The nodes of the set whose lane is the code; empty at once for an empty set.
NodeIdSet collect_lane_nodes_in(std::span<const GraphNode> nodes, const NodeIdSet& ids,
                                std::uint8_t lane);
bool edge_within_node_set(const GraphEdge& edge, const NodeIdSet& ids);
std::vector<GraphEdge> collect_edges_within(std::span<const GraphEdge> edges, const NodeIdSet& ids);
// True for the filter All; otherwise whether an end is among the layer matches.
bool edge_touches_layer_set(const GraphEdge& edge, ArchLayerFilter filter,
                            const NodeIdSet& layer_match_ids);

// The active file's neighbourhood: every node of every slice file and the edges among them.
struct ContextCopy {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
};
ContextCopy build_context_copy(std::span<const GraphNode> nodes, std::span<const GraphEdge> edges,
                               std::optional<std::uint32_t> active_file_node);

// Ordered pair (from, to) -> the kind of the last edge of that pair with both ends visible.
using EdgeKindMap = std::unordered_map<std::uint64_t, EdgeKind>;
constexpr std::uint64_t edge_pair_key(std::uint32_t from, std::uint32_t to) {
  return (static_cast<std::uint64_t>(from) << 32) | to;
}
EdgeKindMap collect_visible_edge_kinds(std::span<const GraphEdge> edges,
                                       const NodeIdSet& visible_ids);

// The slice path of Context mode: the slice files and the nodes in them.
struct SliceSets {
  std::uint32_t start = 0;
  NodeIdSet files;
  NodeIdSet members;
};
SliceSets compute_slice_sets(const ScopedGraph& scoped, const FilePathIndex& index,
                             std::uint32_t active_file_node);

bool is_safe_mode(const ScopedGraph& scoped);
ArchLayerFilter effective_filter_of(ArchLayerFilter layer_filter, bool safe_mode);

struct ShownSets {
  NodeIdSet layer_match_ids;
  NodeIdSet shown_ids;
};
// On the slice path (slice given) or the whole-graph path.
ShownSets compute_shown_sets(const ScopedGraph& scoped, ArchLayerFilter effective_filter,
                             const SliceSets* slice);

// The shown set when it holds at most MAX_VISIBLE_NODES ids; otherwise the focus's connected part
// among the shown nodes, grown breadth-first up to that many; without a shown focus the first
// MAX_VISIBLE_NODES shown ids in scoped-node order (steady from frame to frame). Under the Files
// filter the edges given are the ones lifted to the File nodes of the files they join: File nodes
// are seldom joined directly, so the raw edges would leave the focus's card alone.
NodeIdSet cap_visible_nodes(const NodeIdSet& shown_ids, const ScopedGraph& scoped,
                            std::optional<std::uint32_t> focus);

struct MapScope {
  bool safe_mode = false;
  ArchLayerFilter effective_filter = ArchLayerFilter::All;
  NodeIdSet layer_match_ids;
  NodeIdSet shown_ids;
  NodeIdSet visible_ids;
};

// The whole rule in one call (the view computes the same in cached stages): clears a selection
// that is not among the scoped nodes.
MapScope compute_map_scope(const ScopedGraph& scoped, ArchMapMode mode,
                           ArchLayerFilter layer_filter,
                           std::optional<std::uint32_t> active_file_node,
                           std::optional<std::uint32_t>& selected_node);

}  // namespace vy::app
