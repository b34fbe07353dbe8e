#pragma once
// A file's own subgraph as its previous apply left it, taken apart for the next apply of the file:
// a symbol whose weight (kind, name, and for an endpoint its method and handler) is unchanged keeps
// its node, and with it the edges other files' links made to it; imports whose specifiers are
// unchanged keep their nodes and edges.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/graph/file_links.h"
#include "core/graph/semantic_graph.h"

namespace vy {

// The file's Import nodes and Imports edges; nothing changes until remove().
class PreviousImports {
 public:
  PreviousImports(const SemanticGraph& graph, NodeIndex file);

  // True when the specifiers, in the order they were applied, equal these. Ask before the graph
  // changes.
  bool same_specifiers(const std::vector<std::string>& specifiers) const;
  // Removes the Imports edges and the Import nodes.
  void remove(SemanticGraph& graph);

 private:
  std::vector<std::string_view> specifiers_;  // views of the nodes' text
  std::vector<EdgeIndex> edges_;              // newest first
  std::vector<NodeIndex> nodes_;
};

// The file's parsed symbols, detached: the file's Contains edges to them and the file's own
// relations between them are removed at once; the nodes stay until claimed or removed.
class PreviousSymbols {
 public:
  PreviousSymbols(SemanticGraph& graph, NodeIndex file);

  // The earliest unclaimed node whose weight equals `kind`, now claimed; none when there is none.
  std::optional<NodeIndex> claim(const SemanticGraph& graph, const NodeKind& kind);
  // Removes the nodes nobody claimed and notes their lookup keys as changed names.
  void remove_unclaimed(SemanticGraph& graph, std::unordered_set<LookupKey>& changed);

 private:
  struct Entry {
    uint64_t key = 0;  // named_node_key of the weight's tag and text
    NodeIndex node = kNoIndex;
    bool claimed = false;
  };
  std::vector<Entry> entries_;  // by key, then oldest first
};

}  // namespace vy
