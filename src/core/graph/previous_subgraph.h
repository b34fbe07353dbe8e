#pragma once
// A file's own subgraph as its previous apply left it, taken apart for the next apply of the file:
// a symbol whose weight (kind, name, and for an endpoint its method and handler) is unchanged keeps
// its node, and with it the edges other files' links made to it; imports whose specifiers are
// unchanged keep their nodes and edges.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/code_model/parsed_file.h"
#include "core/graph/file_links.h"
#include "core/graph/semantic_graph.h"

namespace vy {

// Removes the file's Imports edges and Import nodes.
void remove_imports(SemanticGraph& graph, NodeIndex file);

// The file's parsed symbols and its own edges to them (Contains) and between them (same-file
// relations), and its Import nodes, read in one walk of the file's edges; nothing changes until
// detach().
class PreviousSymbols {
 public:
  // `by_key`, when given, lists the nodes by named_node_key and then oldest first (the file's
  // FileLinks::named, as the last apply left it); claims by weight read it instead of the nodes.
  PreviousSymbols(const SemanticGraph& graph, NodeIndex file,
                  const std::vector<std::pair<uint64_t, NodeIndex>>* by_key = nullptr);

  // True when the file's Import nodes hold these specifiers, in the order they were applied.
  bool same_import_specifiers(const SemanticGraph& graph,
                              const std::vector<std::string>& specifiers) const;
  // Claims every node when the symbols' weights are those of the nodes, in the order the nodes
  // were made (a save that changed no declaration); false, and nothing claimed, otherwise.
  bool claim_in_order(const SemanticGraph& graph, const std::vector<ParsedSymbol>& symbols);
  // The earliest unclaimed node whose weight equals `kind` (whose named_node_key is `key`), now
  // claimed; none when there is none.
  std::optional<NodeIndex> claim(const SemanticGraph& graph, const NodeKind& kind, uint64_t key);
  bool all_claimed() const { return claimed_ == contained_.size(); }
  // The nodes, oldest first.
  const std::vector<NodeIndex>& contained() const { return contained_; }
  // True when the file's own edges are already those it would be given anew: Contains edges to
  // `contained` in that order, and the relations between them, each source's in the order given.
  bool same_edges(const std::vector<NodeIndex>& contained, std::vector<EdgeEnds> relations) const;
  // The relations part of same_edges.
  bool same_relations(std::vector<EdgeEnds> relations) const;
  // The file's own Contains edge to the k-th node (oldest first).
  EdgeIndex contains_edge(size_t k) const { return own_edges_[contained_.size() - 1 - k]; }
  // An edge made since of the file's own, which detach_edges removes with the others.
  void adopt_edge(EdgeIndex edge) { own_edges_.push_back(edge); }
  // Removes the file's own edges to and between the previous nodes (once).
  void detach_edges(SemanticGraph& graph);
  // Removes the nodes nobody claimed with their edges, noting their names as changed; what is
  // left describes the file's subgraph as it now is.
  void remove_unclaimed(SemanticGraph& graph);
  // detach_edges, then removes the nodes nobody claimed, noting their names as changed.
  void detach(SemanticGraph& graph);

 private:
  struct Entry {
    uint64_t key = 0;  // named_node_key of the weight's tag and text
    uint32_t age = 0;  // 0 for the oldest
    NodeIndex node = kNoIndex;
    bool claimed = false;
  };
  // Builds entries_ from contained_, at the first claim by weight.
  void index_entries(const SemanticGraph& graph);

  NodeIndex file_ = kNoIndex;
  const std::vector<std::pair<uint64_t, NodeIndex>>* by_key_ = nullptr;
  std::vector<NodeIndex> imports_;    // the Import nodes, newest first
  bool indexed_ = false;              // entries_ built
  std::vector<Entry> entries_;        // by key, then oldest first
  std::vector<NodeIndex> contained_;  // oldest first
  std::vector<EdgeIndex> own_edges_;  // Contains newest first (the head of the file's list),
                                      // then the relations
  std::vector<EdgeEnds> relations_;   // by source, each source's oldest first
  size_t claimed_ = 0;
};

}  // namespace vy
