#include "core/graph/previous_subgraph.h"

#include <algorithm>

#include "core/graph/graph_update.h"

namespace vy {

PreviousImports::PreviousImports(const SemanticGraph& graph, NodeIndex file) {
  graph.for_each_outgoing(file, [&](EdgeIndex e, const EdgeEnds& ends) {
    if (ends.kind != EdgeKind::Imports) return;
    edges_.push_back(e);
    const NodeKind& target = *graph.node(ends.to);
    if (target.tag != NodeKindTag::Import) return;
    nodes_.push_back(ends.to);
    specifiers_.push_back(target.text);
  });
  std::reverse(specifiers_.begin(), specifiers_.end());
}

bool PreviousImports::same_specifiers(const std::vector<std::string>& specifiers) const {
  return std::ranges::equal(specifiers_, specifiers);
}

void PreviousImports::remove(SemanticGraph& graph) {
  specifiers_.clear();
  for (EdgeIndex edge : edges_) graph.remove_edge(edge);
  for (NodeIndex node : nodes_) graph.remove_node(node);
  edges_.clear();
  nodes_.clear();
}

PreviousSymbols::PreviousSymbols(SemanticGraph& graph, NodeIndex file) {
  // Newest first, as the walk meets them: each removal takes the head of the file's list.
  std::vector<EdgeIndex> edges;
  graph.for_each_outgoing(file, [&](EdgeIndex e, const EdgeEnds& ends) {
    if (ends.kind != EdgeKind::Contains || graph.edge_owner(e)) return;
    edges.push_back(e);
    const NodeKind& kind = *graph.node(ends.to);
    entries_.push_back(Entry{named_node_key(kind.tag, kind.text), ends.to, false});
  });
  if (entries_.empty()) return;
  for (const Entry& entry : entries_) {
    // The file's own relations; edges a link phase made are some file's link output.
    graph.for_each_outgoing(entry.node, [&](EdgeIndex e, const EdgeEnds&) {
      if (!graph.edge_owner(e)) edges.push_back(e);
    });
  }
  for (EdgeIndex edge : edges) graph.remove_edge(edge);
  std::reverse(entries_.begin(), entries_.end());
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

std::optional<NodeIndex> PreviousSymbols::claim(const SemanticGraph& graph, const NodeKind& kind) {
  const uint64_t key = named_node_key(kind.tag, kind.text);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& entry, uint64_t k) { return entry.key < k; });
  for (; it != entries_.end() && it->key == key; ++it) {
    if (!it->claimed && *graph.node(it->node) == kind) {
      it->claimed = true;
      return it->node;
    }
  }
  return std::nullopt;
}

void PreviousSymbols::remove_unclaimed(SemanticGraph& graph,
                                       std::unordered_set<LookupKey>& changed) {
  for (const Entry& entry : entries_) {
    if (entry.claimed) continue;
    add_lookup_keys_of(*graph.node(entry.node), changed);
    graph.remove_node(entry.node);
  }
  entries_.clear();
}

}  // namespace vy
