/*
 * Works out which nodes of a graph the map shows. Nodes are resolved to their files, files joined
 * by edges form a slice around the active one, a layer filter picks matches and their neighbours,
 * and a cap limits the result. compute_map_scope runs this chain in one call, while
 * build_context_copy uses the slice step to copy out a smaller graph. No state is kept between
 * calls, but a NodeLookup holds pointers into the list it was given, so that list must stay alive
 * and unmoved.
 */
#include "app/components/arch_map/map_scope.h"

#include <algorithm>

#include "app/components/arch_map/board_geometry.h"

namespace vy::app {

std::uint8_t lane_of_kind(NodeKindTag kind) {
  // There is no default, so a compiler can warn when a new kind is left out. The return after the
  // switch covers values outside the enum.
  switch (kind) {
    case NodeKindTag::File:
      return static_cast<std::uint8_t>(ArchLane::Files);
    case NodeKindTag::UiComponent:
      return static_cast<std::uint8_t>(ArchLane::Ui);
    case NodeKindTag::ApiEndpoint:
      return static_cast<std::uint8_t>(ArchLane::Api);
    case NodeKindTag::DbModel:
      return static_cast<std::uint8_t>(ArchLane::Database);
    case NodeKindTag::Function:
    case NodeKindTag::Struct:
    case NodeKindTag::Class:
    case NodeKindTag::Enum:
    case NodeKindTag::Interface:
    case NodeKindTag::Trait:
    case NodeKindTag::Import:
      return static_cast<std::uint8_t>(ArchLane::Code);
  }
  return static_cast<std::uint8_t>(ArchLane::Code);
}

NodeLookup index_nodes_by_id(std::span<const GraphNode> nodes) {
  NodeLookup out;
  out.reserve(nodes.size());
  for (const GraphNode& node : nodes) out.insert_or_assign(node.id, &node);
  return out;
}

std::optional<std::uint32_t> file_node_of(const GraphNode& node, const FilePathIndex& index) {
  switch (node.kind.tag) {
    case NodeKindTag::File:
      return lookup_file_node(index, node.kind.text);
    case NodeKindTag::Import:
      if (node.meta.file_path) {
        // A path that is present but not indexed also falls through to the import's own text.
        if (auto found = lookup_file_node(index, *node.meta.file_path)) return found;
      }
      return lookup_file_node(index, node.kind.text);
    default:
      if (!node.meta.file_path) return std::nullopt;
      return lookup_file_node(index, *node.meta.file_path);
  }
}

NodeIdSet context_file_slice(std::span<const GraphNode> nodes, std::span<const GraphEdge> edges,
                             std::uint32_t start) {
  const NodeLookup by_id = index_nodes_by_id(nodes);
  FilePathIndex index;
  index_file_nodes(index, nodes);
  // The file of every edge end, resolved once for both passes.
  std::unordered_map<std::uint32_t, std::optional<std::uint32_t>> file_of;
  // The entry is inserted before it is resolved, so an end without a file is remembered as well
  // and not looked up again.
  auto file = [&](std::uint32_t id, const GraphNode& node) {
    auto [it, inserted] = file_of.try_emplace(id);
    if (inserted) it->second = file_node_of(node, index);
    return it->second;
  };
  // The start is in the result from the outset, even if no edge touches it, so the slice is not
  // empty.
  NodeIdSet result{start};
  NodeIdSet frontier{start};
  for (int pass = 0; pass < SLICE_PASSES; ++pass) {
    // Files found in this pass go into a separate set and spread only in the next one. The result
    // thus does not depend on edge order: with two passes and files joined as A-B, B-C, C-D, a
    // start at A reaches B, then C, but not D.
    NodeIdSet next;
    for (const GraphEdge& edge : edges) {
      auto from = by_id.find(edge.from);
      auto to = by_id.find(edge.to);
      if (from == by_id.end() || to == by_id.end()) continue;
      auto a = file(edge.from, *from->second);
      auto b = file(edge.to, *to->second);
      if (!a || !b || *a == *b) continue;
      // Only a file new to the result enters the next frontier, so cycles do not bring files back.
      if (frontier.contains(*a) && result.insert(*b).second) next.insert(*b);
      if (frontier.contains(*b) && result.insert(*a).second) next.insert(*a);
    }
    if (next.empty()) break;
    frontier = std::move(next);
  }
  return result;
}

NodeIdSet collect_slice_nodes(std::span<const GraphNode> nodes, const FilePathIndex& index,
                              const NodeIdSet& slice) {
  NodeIdSet out;
  for (const GraphNode& node : nodes) {
    // A node that resolves to no file is left out, whatever its edges.
    auto file = file_node_of(node, index);
    if (file && slice.contains(*file)) out.insert(node.id);
  }
  return out;
}

NodeIdSet collect_lane_nodes_in(std::span<const GraphNode> nodes, const NodeIdSet& ids,
                                std::uint8_t lane) {
  NodeIdSet out;
  if (ids.empty()) return out;
  for (const GraphNode& node : nodes) {
    if (ids.contains(node.id) && lane_of_kind(node.kind.tag) == lane) out.insert(node.id);
  }
  return out;
}

bool edge_within_node_set(const GraphEdge& edge, const NodeIdSet& ids) {
  return ids.contains(edge.from) && ids.contains(edge.to);
}

std::vector<GraphEdge> collect_edges_within(std::span<const GraphEdge> edges,
                                            const NodeIdSet& ids) {
  std::vector<GraphEdge> out;
  for (const GraphEdge& edge : edges) {
    // Keeps duplicates and input order; an edge from a node to itself passes if that node is in
    // the set.
    if (edge_within_node_set(edge, ids)) out.push_back(edge);
  }
  return out;
}

bool edge_touches_layer_set(const GraphEdge& edge, ArchLayerFilter filter,
                            const NodeIdSet& layer_match_ids) {
  if (filter == ArchLayerFilter::All) return true;
  if (layer_match_ids.empty()) return false;
  return layer_match_ids.contains(edge.from) || layer_match_ids.contains(edge.to);
}

ContextCopy build_context_copy(std::span<const GraphNode> nodes, std::span<const GraphEdge> edges,
                               std::optional<std::uint32_t> active_file_node) {
  ContextCopy copy;
  // Without an active file the copy stays empty rather than falling back to the whole graph.
  if (!active_file_node) return copy;
  const NodeIdSet slice = context_file_slice(nodes, edges, *active_file_node);
  FilePathIndex index;
  index_file_nodes(index, nodes);
  const NodeIdSet members = collect_slice_nodes(nodes, index, slice);
  for (const GraphNode& node : nodes) {
    if (members.contains(node.id)) copy.nodes.push_back(node);
  }
  copy.edges = collect_edges_within(edges, members);
  return copy;
}

EdgeKindMap collect_visible_edge_kinds(std::span<const GraphEdge> edges,
                                       const NodeIdSet& visible_ids) {
  EdgeKindMap out;
  for (const GraphEdge& edge : edges) {
    if (edge_within_node_set(edge, visible_ids)) {
      // The key is directed: 1 to 2 gives 4294967298, 2 to 1 gives 8589934593. Opposite edges
      // therefore keep separate kinds, while a repeated pair is overwritten by the later edge.
      out.insert_or_assign(edge_pair_key(edge.from, edge.to), edge.kind);
    }
  }
  return out;
}

SliceSets compute_slice_sets(const ScopedGraph& scoped, const FilePathIndex& index,
                             std::uint32_t active_file_node) {
  SliceSets out;
  out.start = active_file_node;
  // This call builds its own index from the nodes, and the passed one serves the member step
  // below. It must be built over the same nodes, or files and members would disagree.
  out.files = context_file_slice(scoped.nodes, scoped.edges, active_file_node);
  out.members = collect_slice_nodes(scoped.nodes, index, out.files);
  return out;
}

bool is_safe_mode(const ScopedGraph& scoped) {
  // Going over either limit is enough; a graph exactly at both is not in safe mode.
  return scoped.nodes.size() > SAFE_MODE_MAX_NODES || scoped.edges.size() > SAFE_MODE_MAX_EDGES;
}

ArchLayerFilter effective_filter_of(ArchLayerFilter layer_filter, bool safe_mode) {
  // Only All is replaced; a lane the user picked is kept in safe mode too.
  return safe_mode && layer_filter == ArchLayerFilter::All ? ArchLayerFilter::Files : layer_filter;
}

ShownSets compute_shown_sets(const ScopedGraph& scoped, ArchLayerFilter effective_filter,
                             const SliceSets* slice) {
  ShownSets out;
  // Relies on each lane filter having the same number as its ArchLane. The value for All is not a
  // lane and is not used, as both paths return before reading it.
  const auto lane = static_cast<std::uint8_t>(effective_filter);
  if (slice) {
    switch (effective_filter) {
      case ArchLayerFilter::All:
        out.layer_match_ids = slice->members;
        out.shown_ids = slice->members;
        return out;
      case ArchLayerFilter::Files:
        out.layer_match_ids = slice->files;
        out.shown_ids = slice->files;
        return out;
      default:
        break;
    }
    out.layer_match_ids = collect_lane_nodes_in(scoped.nodes, slice->members, lane);
    out.shown_ids = out.layer_match_ids;
    // The start file stays shown even when it has no match in the lane and no edge to one.
    out.shown_ids.insert(slice->start);
    for (const GraphEdge& edge : scoped.edges) {
      if (!edge_within_node_set(edge, slice->members)) continue;
      // Tests the matches, not the growing shown set, so growth stops after one hop: with match 1
      // and edges 1-2 and 2-3, node 2 is added and 3 is not, in any edge order.
      if (out.layer_match_ids.contains(edge.from) || out.layer_match_ids.contains(edge.to)) {
        out.shown_ids.insert(edge.from);
        out.shown_ids.insert(edge.to);
      }
    }
    return out;
  }
  if (effective_filter == ArchLayerFilter::All) {
    for (const GraphNode& node : scoped.nodes) out.layer_match_ids.insert(node.id);
    out.shown_ids = out.layer_match_ids;
    return out;
  }
  for (const GraphNode& node : scoped.nodes) {
    if (lane_of_kind(node.kind.tag) == lane) out.layer_match_ids.insert(node.id);
  }
  out.shown_ids = out.layer_match_ids;
  // Files brings in no neighbours, so the set holds nothing but File nodes.
  if (effective_filter == ArchLayerFilter::Files) return out;
  for (const GraphEdge& edge : scoped.edges) {
    if (out.layer_match_ids.contains(edge.from) || out.layer_match_ids.contains(edge.to)) {
      out.shown_ids.insert(edge.from);
      out.shown_ids.insert(edge.to);
    }
  }
  return out;
}

NodeIdSet cap_visible_nodes(const NodeIdSet& shown_ids, const ScopedGraph& scoped,
                            std::optional<std::uint32_t> focus) {
  if (shown_ids.size() <= MAX_VISIBLE_NODES) return shown_ids;
  NodeIdSet result;
  // Without a usable focus there is nothing to grow from. Walking the node list instead of the
  // hash set is what makes the choice repeatable.
  if (!focus || !shown_ids.contains(*focus)) {
    for (const GraphNode& node : scoped.nodes) {
      if (result.size() == MAX_VISIBLE_NODES) break;
      if (shown_ids.contains(node.id)) result.insert(node.id);
    }
    return result;
  }
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> adjacency;
  for (const GraphEdge& edge : scoped.edges) {
    // Both ends must be shown, so the growth cannot pass through a hidden node.
    if (!edge_within_node_set(edge, shown_ids)) continue;
    adjacency[edge.from].push_back(edge.to);
    adjacency[edge.to].push_back(edge.from);
  }
  result.insert(*focus);
  std::vector<std::uint32_t> frontier{*focus};
  // Stops when the focus's connected part runs out, even with room left under the cap; shown nodes
  // not linked to it are then missing from the result.
  while (!frontier.empty() && result.size() < MAX_VISIBLE_NODES) {
    std::vector<std::uint32_t> next;
    for (std::uint32_t id : frontier) {
      auto it = adjacency.find(id);
      if (it == adjacency.end()) continue;
      for (std::uint32_t neighbour : it->second) {
        if (!result.insert(neighbour).second) continue;
        next.push_back(neighbour);
        // The cap can fall in the middle of a level; the neighbours kept are those whose edges
        // come first in the list.
        if (result.size() == MAX_VISIBLE_NODES) return result;
      }
    }
    frontier = std::move(next);
  }
  return result;
}

MapScope compute_map_scope(const ScopedGraph& scoped, ArchMapMode mode,
                           ArchLayerFilter layer_filter,
                           std::optional<std::uint32_t> active_file_node,
                           std::optional<std::uint32_t>& selected_node) {
  MapScope scope;
  scope.safe_mode = is_safe_mode(scoped);
  scope.effective_filter = effective_filter_of(layer_filter, scope.safe_mode);
  // Has to come before the focus is chosen, or a stale selection would hide the active file as
  // focus.
  if (selected_node && std::ranges::none_of(scoped.nodes, [&](const GraphNode& n) {
        return n.id == *selected_node;
      })) {
    selected_node.reset();
  }
  std::optional<SliceSets> slice;
  if (mode == ArchMapMode::Context && active_file_node) {
    FilePathIndex index;
    index_file_nodes(index, scoped.nodes);
    slice = compute_slice_sets(scoped, index, *active_file_node);
  }
  ShownSets shown = compute_shown_sets(scoped, scope.effective_filter, slice ? &*slice : nullptr);
  scope.layer_match_ids = std::move(shown.layer_match_ids);
  scope.shown_ids = std::move(shown.shown_ids);
  const auto focus = selected_node ? selected_node : active_file_node;
  if (scope.effective_filter == ArchLayerFilter::Files) {
    // Kept in a local because the graph passed to the cap below holds just a span over it.
    const std::vector<GraphEdge> lifted =
        lift_file_level_edges(scoped, FilePathMap(scoped.nodes), scope.layer_match_ids);
    scope.visible_ids = cap_visible_nodes(scope.shown_ids, {scoped.nodes, lifted}, focus);
  } else {
    scope.visible_ids = cap_visible_nodes(scope.shown_ids, scoped, focus);
  }
  return scope;
}

}  // namespace vy::app
