#include "core/graph/previous_subgraph.h"

#include <algorithm>

#include "core/graph/graph_update.h"

namespace vy {

bool same_import_specifiers(const SemanticGraph& graph, NodeIndex file,
                            const std::vector<std::string>& specifiers) {
  // The walk meets the newest first: the last specifier first.
  size_t left = specifiers.size();
  bool same = true;
  graph.for_each_outgoing(file, [&](EdgeIndex, const EdgeEnds& ends) {
    if (!same || ends.kind != EdgeKind::Imports) return;
    const NodeKind& target = *graph.node(ends.to);
    if (target.tag != NodeKindTag::Import) return;
    same = left > 0 && target.text == specifiers[--left];
  });
  return same && left == 0;
}

void remove_imports(SemanticGraph& graph, NodeIndex file) {
  std::vector<EdgeIndex> edges;
  std::vector<NodeIndex> nodes;
  graph.for_each_outgoing(file, [&](EdgeIndex e, const EdgeEnds& ends) {
    if (ends.kind != EdgeKind::Imports) return;
    edges.push_back(e);
    if (graph.node(ends.to)->tag == NodeKindTag::Import) nodes.push_back(ends.to);
  });
  for (EdgeIndex edge : edges) graph.remove_edge(edge);
  for (NodeIndex node : nodes) graph.remove_node(node);
}

PreviousSymbols::PreviousSymbols(const SemanticGraph& graph, NodeIndex file) : file_(file) {
  graph.for_each_outgoing(file, [&](EdgeIndex e, const EdgeEnds& ends) {
    if (ends.kind != EdgeKind::Contains || graph.edge_owner(e)) return;
    own_edges_.push_back(e);
    contained_.push_back(ends.to);
  });
  if (contained_.empty()) return;
  std::reverse(contained_.begin(), contained_.end());
  entries_.reserve(contained_.size());
  for (NodeIndex node : contained_) {
    const NodeKind& kind = *graph.node(node);
    entries_.push_back(Entry{named_node_key(kind.tag, kind.text), node, false});
    // The file's own relations; edges a link phase made are some file's link output.
    const size_t first = relations_.size();
    graph.for_each_outgoing(node, [&](EdgeIndex e, const EdgeEnds& ends) {
      if (graph.edge_owner(e)) return;
      own_edges_.push_back(e);
      relations_.push_back(ends);
    });
    std::reverse(relations_.begin() + static_cast<std::ptrdiff_t>(first), relations_.end());
  }
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::stable_sort(relations_.begin(), relations_.end(),
                   [](const EdgeEnds& a, const EdgeEnds& b) { return a.from < b.from; });
}

std::optional<NodeIndex> PreviousSymbols::claim(const SemanticGraph& graph, const NodeKind& kind) {
  const uint64_t key = named_node_key(kind.tag, kind.text);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& entry, uint64_t k) { return entry.key < k; });
  for (; it != entries_.end() && it->key == key; ++it) {
    if (!it->claimed && *graph.node(it->node) == kind) {
      it->claimed = true;
      ++claimed_;
      return it->node;
    }
  }
  return std::nullopt;
}

bool PreviousSymbols::same_edges(const std::vector<NodeIndex>& contained,
                                 std::vector<EdgeEnds> relations) const {
  if (contained != contained_ || relations.size() != relations_.size()) return false;
  std::stable_sort(relations.begin(), relations.end(),
                   [](const EdgeEnds& a, const EdgeEnds& b) { return a.from < b.from; });
  return std::equal(relations.begin(), relations.end(), relations_.begin(),
                    [](const EdgeEnds& a, const EdgeEnds& b) {
                      return a.from == b.from && a.to == b.to && a.kind == b.kind;
                    });
}

void PreviousSymbols::detach_edges(SemanticGraph& graph) {
  for (EdgeIndex edge : own_edges_) graph.remove_edge(edge);
  own_edges_.clear();
  relations_.clear();
}

void PreviousSymbols::detach(SemanticGraph& graph) {
  detach_edges(graph);
  for (const Entry& entry : entries_) {
    if (entry.claimed) continue;
    note_symbol_changed(graph.links(), file_, *graph.node(entry.node));
    graph.remove_node(entry.node);
  }
  entries_.clear();
  contained_.clear();
  claimed_ = 0;
}

}  // namespace vy
