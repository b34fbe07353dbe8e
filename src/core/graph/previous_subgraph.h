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

#include "core/graph/file_links.h"
#include "core/graph/semantic_graph.h"

namespace vy {

// True when the file's Import nodes hold these specifiers, in the order they were applied.
bool same_import_specifiers(const SemanticGraph& graph, NodeIndex file,
                            const std::vector<std::string>& specifiers);
// Removes the file's Imports edges and Import nodes.
void remove_imports(SemanticGraph& graph, NodeIndex file);

// The file's parsed symbols and its own edges to them (Contains) and between them (same-file
// relations); nothing changes until detach().
class PreviousSymbols {
 public:
  PreviousSymbols(const SemanticGraph& graph, NodeIndex file);

  // The earliest unclaimed node whose weight equals `kind`, now claimed; none when there is none.
  std::optional<NodeIndex> claim(const SemanticGraph& graph, const NodeKind& kind);
  bool all_claimed() const { return claimed_ == entries_.size(); }
  // True when the file's own edges are already those it would be given anew: Contains edges to
  // `contained` in that order, and the relations between them, each source's in the order given.
  bool same_edges(const std::vector<NodeIndex>& contained, std::vector<EdgeEnds> relations) const;
  // Removes the file's own edges to and between the previous nodes (once).
  void detach_edges(SemanticGraph& graph);
  // detach_edges, then removes the nodes nobody claimed, noting their names as changed.
  void detach(SemanticGraph& graph);

 private:
  struct Entry {
    uint64_t key = 0;  // named_node_key of the weight's tag and text
    NodeIndex node = kNoIndex;
    bool claimed = false;
  };
  NodeIndex file_ = kNoIndex;
  std::vector<Entry> entries_;        // by key, then oldest first
  std::vector<NodeIndex> contained_;  // oldest first
  std::vector<EdgeIndex> own_edges_;  // Contains newest first (the head of the file's list),
                                      // then the relations
  std::vector<EdgeEnds> relations_;   // by source, each source's oldest first
  size_t claimed_ = 0;
};

}  // namespace vy
