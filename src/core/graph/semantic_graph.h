#pragma once
// The live semantic graph of a workspace: a directed graph with stable node and edge indices, the
// path index of its File nodes and the source spans of its symbols.
//
// Indices stay valid while their element lives. Removing an element leaves its slot vacant and
// pushes it on a free list; the next addition takes the most recently freed slot (LIFO) and appends
// only when none is free. Each node keeps singly linked lists of its outgoing and incoming edges
// with the newest edge at the head, so every edge walk meets the newest edge first. Parallel and
// self edges are allowed.
//
// The graph itself is not synchronised: the workspace's graph sits behind the GraphIndex
// reader-writer lock (graph_index.h); const members are safe to call from many readers at once.
//
// Beside the specified maps the graph keeps lookup indexes (by kind and name, by endpoint key) so
// that the cross-file linkers cost the size of their answer instead of a scan of every node, the
// per-file link records (file_links.h), and, while a journal is open, the record of every node and
// edge changed since it opened.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/code_model/graph_model.h"
#include "core/graph/file_links.h"
#include "core/graph/graph_records.h"
#include "core/graph/slot_store.h"

namespace vy {

// A live edge as stored in its slot.
struct EdgeEnds {
  NodeIndex from = kNoIndex;
  NodeIndex to = kNoIndex;
  EdgeKind kind = EdgeKind::Contains;
};

// The file whose link phase made an edge; edges of a file's own subgraph have none.
struct EdgeOwner {
  NodeIndex file = kNoIndex;
  LinkPhase phase = LinkPhase::Mounts;

  friend bool operator==(const EdgeOwner&, const EdgeOwner&) = default;
};

using PathSet = std::unordered_set<std::string>;

class SemanticGraph {
 public:
  SemanticGraph();  // new_semantic_graph: no slots, empty maps
  ~SemanticGraph();
  SemanticGraph(const SemanticGraph& other) = delete;
  SemanticGraph& operator=(const SemanticGraph& other) = delete;
  SemanticGraph(SemanticGraph&&) noexcept;
  SemanticGraph& operator=(SemanticGraph&&) noexcept;

  // ---- slots
  // Number of node / edge slots, live or vacant; indices below these are in range.
  uint32_t node_slot_count() const { return static_cast<uint32_t>(nodes_.size()); }
  uint32_t edge_slot_count() const { return static_cast<uint32_t>(edges_.size()); }
  size_t node_count() const { return live_nodes_; }
  size_t edge_count() const { return live_edges_; }

  bool is_live_node(NodeIndex index) const { return index < nodes_.size() && nodes_[index].weight; }
  bool is_live_edge(EdgeIndex index) const { return index < edges_.size() && edges_[index].live; }
  // The node's weight, or nullptr for an out-of-range or vacant slot.
  const NodeKind* node(NodeIndex index) const {
    return is_live_node(index) ? &*nodes_[index].weight : nullptr;
  }
  // The edge's ends and kind, or nullptr for an out-of-range or vacant slot.
  const EdgeEnds* edge(EdgeIndex index) const {
    return is_live_edge(index) ? &edges_[index].ends : nullptr;
  }

  // ---- raw mutations
  NodeIndex add_node(NodeKind kind);
  // Both ends must be live. Returns the new edge's index.
  EdgeIndex add_graph_edge(NodeIndex from, NodeIndex to, EdgeKind kind) {
    return add_graph_edge_after(from, to, kind, kNoIndex);
  }
  // The same, the edge taking its place in the walks of `from`'s edges right after `after` (a live
  // edge of `from`), not first: as if it had been made just before the edges made after `after`.
  EdgeIndex add_graph_edge_after(NodeIndex from, NodeIndex to, EdgeKind kind, EdgeIndex after);
  // The same for an edge a link phase makes for `owner`.
  EdgeIndex add_owned_edge(NodeIndex from, NodeIndex to, EdgeKind kind, EdgeOwner owner);
  // None for a vacant slot and for edges of a file's own subgraph.
  std::optional<EdgeOwner> edge_owner(EdgeIndex index) const;
  // add_symbol_node for a node a link phase makes for `owner` (its Contains edge is owned too).
  NodeIndex add_linked_node(NodeIndex parent, NodeKind kind, std::optional<GraphSourceSpan> span,
                            EdgeOwner owner);
  // Nodes that linking made (mounted endpoints), as opposed to parsed symbols.
  bool is_linked_node(NodeIndex index) const { return is_live_node(index) && nodes_[index].linked; }
  // Removes the node, its span entry and every edge attached to it. False (and nothing changes) for
  // a vacant slot.
  bool remove_node(NodeIndex index);
  bool remove_edge(EdgeIndex index);

  // ---- file-level operations
  // The path's File node, created (with its file_index entry) when missing. The path is used as
  // given.
  NodeIndex get_or_add_file_node(std::string path);
  // Adds `kind` as a child of `parent` (a Contains edge parent -> node) and records the span when
  // given.
  NodeIndex add_symbol_node(NodeIndex parent, NodeKind kind, std::optional<GraphSourceSpan> span);
  // Removes the node's direct children: targets of its Contains edges and Import nodes behind its
  // Imports edges (with their span entries), plus the outgoing Imports edges to other files. The
  // node stays.
  void remove_file_children(NodeIndex node);
  // Removes the file's children and its File node. False when the path has no File node.
  bool remove_file_from_graph(std::string_view path);

  // ---- maps
  std::optional<NodeIndex> file_node(std::string_view path) const;
  const std::unordered_map<std::string, NodeIndex>& file_index() const { return file_index_; }
  // Keys of the File nodes below the folder key ("" for every file), in byte order.
  std::vector<std::string> file_keys_below(std::string_view folder) const;
  // The span recorded when the node was added or last set, if any.
  std::optional<GraphSourceSpan> span(NodeIndex index) const;
  // A symbol that moved keeps its node; its span follows it. Nothing for a vacant slot.
  void set_span(NodeIndex index, std::optional<GraphSourceSpan> span);

  // ---- walks
  // fn(EdgeIndex, const EdgeEnds&) for each outgoing / incoming edge of a live node, newest first.
  template <class Fn>
  void for_each_outgoing(NodeIndex node, Fn&& fn) const {
    for (EdgeIndex e = nodes_[node].first_out; e != kNoIndex; e = edges_[e].next_out)
      fn(e, edges_[e].ends);
  }
  template <class Fn>
  void for_each_incoming(NodeIndex node, Fn&& fn) const {
    for (EdgeIndex e = nodes_[node].first_in; e != kNoIndex; e = edges_[e].next_in)
      fn(e, edges_[e].ends);
  }
  // Target and kind of each outgoing edge, newest first.
  std::vector<std::pair<NodeIndex, EdgeKind>> outgoing_edge_targets(NodeIndex node) const;

  // Own path of a File node; otherwise the path of the first File node with a Contains or Imports
  // edge to the node (direct parents only, newest edge first); none when there is no such parent.
  std::optional<std::string> node_file_path(NodeIndex node) const;
  // The File node node_file_path reads the path from.
  std::optional<NodeIndex> node_file_node(NodeIndex node) const;
  // Paths of the File nodes the node reaches over one outgoing Imports edge.
  PathSet imported_file_paths(NodeIndex node) const;
  // The same as File node indices, ascending, each once.
  std::vector<NodeIndex> imported_file_nodes(NodeIndex node) const;
  // File nodes with an Imports edge to the node, ascending, each once.
  std::vector<NodeIndex> importing_file_nodes(NodeIndex node) const;

  // ---- lookups (live nodes, ascending index order)
  // Nodes of a named kind (Function, UiComponent, Struct, Class, Enum, Interface, Trait, DbModel)
  // whose name equals `name` byte for byte.
  std::vector<NodeIndex> find_nodes_by_name(NodeKindTag tag, std::string_view name) const;
  std::vector<NodeIndex> find_function_nodes_by_name(std::string_view name) const {
    return find_nodes_by_name(NodeKindTag::Function, name);
  }
  std::vector<NodeIndex> find_db_model_nodes_by_name(std::string_view name) const {
    return find_nodes_by_name(NodeKindTag::DbModel, name);
  }
  // Nodes of a named kind and name whose owning file is one of `files` (ascending File node
  // indices), ascending. Costs the smaller of the name's nodes and the files' symbols of that name.
  std::vector<NodeIndex> find_named_nodes_in_files(NodeKindTag tag, std::string_view name,
                                                   const std::vector<NodeIndex>& files) const;
  // Function / UiComponent nodes of that name whose owning file is in `files` (empty set: none).
  std::vector<NodeIndex> find_function_nodes_in_files(std::string_view name,
                                                      const PathSet& files) const;
  std::vector<NodeIndex> find_component_nodes_in_files(std::string_view name,
                                                       const PathSet& files) const;
  // ApiEndpoint nodes whose key (method, one space, path when a method is present; else the path)
  // equals `key` exactly.
  std::vector<NodeIndex> find_endpoint_nodes_by_key(std::string_view key) const;
  // The same, restricted to endpoints whose owning file is exactly `path`.
  std::vector<NodeIndex> find_endpoint_nodes_in_file(std::string_view key,
                                                     std::string_view path) const;

  // ---- records
  // Record of a live node, with id equal to its index.
  GraphNode build_graph_node(NodeIndex node) const;
  // Every live node in ascending index order and every live edge in ascending edge-slot order.
  GraphSnapshot snapshot_graph() const;

  // ---- link records
  LinkState& links() { return links_; }
  const LinkState& links() const { return links_; }

  // ---- whole builds
  // Odd while a whole build is applying files, stepped when one starts and when it ends: a writer
  // that keeps what it last applied per file knows from it whether a build wrote in between.
  uint64_t build_epoch() const { return build_epoch_; }
  void step_build_epoch() { ++build_epoch_; }

  // ---- change journal
  // From now on every change is recorded; end_journal gives the difference since then (removed and
  // new or changed nodes, removed and added edges, as diff_graph_snapshots would give for
  // snapshots of the whole graph) and stops recording.
  void begin_journal();
  GraphDelta end_journal();

 private:
  struct NodeSlot {
    std::optional<NodeKind> weight;  // empty: vacant
    EdgeIndex first_out = kNoIndex;
    EdgeIndex first_in = kNoIndex;
    // The newest File node with a Contains or Imports edge to the node (what node_file_path
    // reads), kept as edges come and go.
    NodeIndex file = kNoIndex;
    GraphSourceSpan span;
    bool has_span = false;
    bool linked = false;
  };
  struct EdgeSlot {
    bool live = false;
    bool owned = false;
    EdgeEnds ends;
    EdgeOwner owner;
    EdgeIndex next_out = kNoIndex;
    EdgeIndex next_in = kNoIndex;
  };
  struct Journal;
  struct JournalBefore;

  std::vector<NodeIndex> find_named_in_files(NodeKindTag tag, std::string_view name,
                                             const PathSet& files) const;
  // The owning File node by a walk of the incoming edges, newest first.
  NodeIndex find_file_parent(NodeIndex node) const;
  bool is_file_parent_edge(const EdgeEnds& ends) const;
  // Nodes of a lookup key, ascending; the key hashes the text, so callers compare the text too.
  static const std::vector<NodeIndex>& nodes_of(
      const std::unordered_map<uint64_t, std::vector<NodeIndex>>& index, uint64_t key);
  // Journal hooks: the node's record before its first change, an edge's count change.
  void journal_node(NodeIndex index);
  void journal_edge(const EdgeEnds& ends, int change);
  // The node's journal entry; none when the node has not changed since the journal began.
  JournalBefore* journal_entry(NodeIndex index);
  void index_node(NodeIndex index, const NodeKind& kind);
  void unindex_node(NodeIndex index, const NodeKind& kind);

  uint64_t build_epoch_ = 0;
  SlotStore<NodeSlot> nodes_;
  SlotStore<EdgeSlot> edges_;
  std::vector<NodeIndex> free_nodes_;  // stack: back() is the most recently freed
  std::vector<EdgeIndex> free_edges_;
  size_t live_nodes_ = 0;
  size_t live_edges_ = 0;

  std::unordered_map<std::string, NodeIndex> file_index_;
  // The same keys in order (views of file_index_'s own keys), for the files below a folder.
  std::set<std::string_view> ordered_files_;

  // By a hash of the kind's tag and name, and of the endpoint key: ascending node lists.
  std::unordered_map<uint64_t, std::vector<NodeIndex>> by_name_;
  std::unordered_map<uint64_t, std::vector<NodeIndex>> by_endpoint_key_;

  LinkState links_;
  std::unique_ptr<Journal> journal_;
  // Per node slot, 1 + the position of its entry in the open journal, or 0: kept between journals
  // (and zeroed again where they wrote), so that a journal costs what it records.
  std::vector<uint32_t> journal_at_;
};

// The key of a named node in the graph's name index and in FileLinks::named.
uint64_t named_node_key(NodeKindTag tag, std::string_view name);
// True when the node is an ApiEndpoint whose match key equals `key`.
bool endpoint_key_matches(const SemanticGraph& graph, NodeIndex node, std::string_view key);
// True when the node is a Function (UiComponent) named `name` whose owning file is in `files`.
bool function_in_files(const SemanticGraph& graph, NodeIndex node, std::string_view name,
                       const PathSet& files);
bool component_in_files(const SemanticGraph& graph, NodeIndex node, std::string_view name,
                        const PathSet& files);

}  // namespace vy
