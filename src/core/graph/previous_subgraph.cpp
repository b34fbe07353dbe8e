/*
 * Takes apart what a file's previous apply left in the graph, so that the next apply can keep the
 * nodes whose weights are unchanged. The constructor walks the file's edges and records nodes,
 * edges and relations without altering anything. Claims then mark the nodes to keep, all at once
 * in order or one by one through an index sorted by key. remove_unclaimed or detach drops the rest
 * and notes the lost names as changed. The records are plain indices, so they hold only while
 * nobody else changes the file's subgraph.
 */
#include "core/graph/previous_subgraph.h"

#include <algorithm>

#include "core/graph/graph_update.h"

namespace vy {

// Edges and nodes are gathered first because a removal would change the list being walked. An
// import that resolved to a File node loses only its edge, since that node stands for another
// file.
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

PreviousSymbols::PreviousSymbols(const SemanticGraph& graph, NodeIndex file,
                                 const std::vector<std::pair<uint64_t, NodeIndex>>* by_key)
    : file_(file), by_key_(by_key) {
  graph.for_each_outgoing(file, [&](EdgeIndex e, const EdgeEnds& ends) {
    if (ends.kind == EdgeKind::Imports) {
      if (graph.node(ends.to)->tag == NodeKindTag::Import) imports_.push_back(ends.to);
      return;
    }
    // A Contains edge with an owner was made by a link phase, so neither it nor its node counts as
    // a parsed symbol here.
    if (ends.kind != EdgeKind::Contains || graph.edge_owner(e)) return;
    own_edges_.push_back(e);
    contained_.push_back(ends.to);
  });
  if (contained_.empty()) return;
  // Only contained_ is turned round; own_edges_ keeps its Contains edges newest first.
  // contains_edge(k) relies on these opposite orders.
  std::reverse(contained_.begin(), contained_.end());
  for (NodeIndex node : contained_) {
    // The file's own relations; edges a link phase made are some file's link output.
    const size_t first = relations_.size();
    graph.for_each_outgoing(node, [&](EdgeIndex e, const EdgeEnds& ends) {
      if (graph.edge_owner(e)) return;
      own_edges_.push_back(e);
      relations_.push_back(ends);
    });
    // Each node's run is reversed on its own; reversing from the start would turn the earlier runs
    // back again.
    std::reverse(relations_.begin() + static_cast<std::ptrdiff_t>(first), relations_.end());
  }
  // The sort must be stable to keep each source's relations oldest first, the order same_relations
  // compares.
  std::stable_sort(relations_.begin(), relations_.end(),
                   [](const EdgeEnds& a, const EdgeEnds& b) { return a.from < b.from; });
}

bool PreviousSymbols::claim_in_order(const SemanticGraph& graph,
                                     const std::vector<ParsedSymbol>& symbols) {
  if (claimed_ != 0 || symbols.size() != contained_.size()) return false;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (!(*graph.node(contained_[i]) == symbols[i].kind)) return false;
  }
  claimed_ = contained_.size();
  // An empty index that counts as built leaves remove_unclaimed and detach nothing to remove.
  entries_.clear();
  indexed_ = true;
  return true;
}

void PreviousSymbols::index_entries(const SemanticGraph& graph) {
  indexed_ = true;
  entries_.reserve(contained_.size());
  // The given list is used only when its length fits and each of its nodes still belongs to this
  // file; otherwise the keys are computed from the nodes.
  if (by_key_ != nullptr && by_key_->size() == contained_.size() &&
      std::all_of(by_key_->begin(), by_key_->end(),
                  [&](const auto& entry) { return graph.node_file_node(entry.second) == file_; })) {
    // The last apply's list of the same nodes, by key and then in the order they were made.
    for (const auto& [key, node] : *by_key_) {
      entries_.push_back(Entry{key, static_cast<uint32_t>(entries_.size()), node, false});
    }
    return;
  }
  for (NodeIndex node : contained_) {
    const NodeKind& kind = *graph.node(node);
    entries_.push_back(Entry{named_node_key(kind.tag, kind.text),
                             static_cast<uint32_t>(entries_.size()), node, false});
  }
  // Age breaks ties, so symbols of equal weight get their old nodes back oldest first.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.age < b.age;
  });
}

bool PreviousSymbols::same_import_specifiers(const SemanticGraph& graph,
                                             const std::vector<std::string>& specifiers) const {
  if (imports_.size() != specifiers.size()) return false;
  // Newest first: the last specifier first.
  return std::equal(imports_.begin(), imports_.end(), specifiers.rbegin(),
                    [&](NodeIndex node, const std::string& specifier) {
                      return graph.node(node)->text == specifier;
                    });
}

// The key covers only tag and text, so endpoints differing just in handler share one. The whole
// weight is therefore compared, and the claimed flag sends a duplicate symbol on to the next node.
std::optional<NodeIndex> PreviousSymbols::claim(const SemanticGraph& graph, const NodeKind& kind,
                                                uint64_t key) {
  if (!indexed_) index_entries(graph);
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
  return contained == contained_ && same_relations(std::move(relations));
}

bool PreviousSymbols::same_relations(std::vector<EdgeEnds> relations) const {
  if (relations.size() != relations_.size()) return false;
  std::stable_sort(relations.begin(), relations.end(),
                   [](const EdgeEnds& a, const EdgeEnds& b) { return a.from < b.from; });
  return std::equal(relations.begin(), relations.end(), relations_.begin(),
                    [](const EdgeEnds& a, const EdgeEnds& b) {
                      return a.from == b.from && a.to == b.to && a.kind == b.kind;
                    });
}

// Clearing the lists makes a second call do nothing. contains_edge reads own_edges_ and must not
// be used afterwards.
void PreviousSymbols::detach_edges(SemanticGraph& graph) {
  for (EdgeIndex edge : own_edges_) graph.remove_edge(edge);
  own_edges_.clear();
  relations_.clear();
}

void PreviousSymbols::remove_unclaimed(SemanticGraph& graph) {
  if (!indexed_) index_entries(graph);
  std::vector<NodeIndex> removed;
  for (const Entry& entry : entries_) {
    if (entry.claimed) continue;
    // The names are noted while the node still has its weight.
    note_symbol_changed(graph.links(), file_, *graph.node(entry.node));
    graph.remove_node(entry.node);
    removed.push_back(entry.node);
  }
  if (removed.empty()) return;
  std::erase_if(entries_, [](const Entry& entry) { return !entry.claimed; });
  std::sort(removed.begin(), removed.end());
  auto gone = [&](NodeIndex node) {
    return std::binary_search(removed.begin(), removed.end(), node);
  };
  // Nodes and their Contains edges leave both lists together, so contains_edge(k) still fits
  // contained_[k], and claimed_ now equals the number left.
  std::erase_if(contained_, gone);
  std::erase_if(relations_, [&](const EdgeEnds& ends) { return gone(ends.from) || gone(ends.to); });
  // Their edges went with them, and nothing has been made since to take the slots.
  std::erase_if(own_edges_, [&](EdgeIndex edge) { return !graph.is_live_edge(edge); });
}

// Claimed nodes stay in the graph without this file's own edges, but with those that link phases
// made. The object is empty afterwards and gives out no more claims.
void PreviousSymbols::detach(SemanticGraph& graph) {
  detach_edges(graph);
  if (!indexed_) index_entries(graph);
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
