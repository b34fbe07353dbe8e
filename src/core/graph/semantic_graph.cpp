/*
 * Keeps nodes and edges in slot vectors whose freed slots are used again, each edge threaded
 * through its source's outgoing and its target's incoming list. Adding and removing nodes and
 * edges keeps the name and endpoint indexes, each node's cached owning file and the journal in
 * step. Lookups go by hash and then compare the text itself. Between begin_journal and end_journal
 * the first state of each touched node is kept and turned into a delta; snapshot_graph copies out
 * the whole graph instead. Since slots are reused, an index tells nothing about a node's age.
 */
#include "core/graph/semantic_graph.h"
#include "core/support/never_destroyed.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <tuple>

#include <spdlog/spdlog.h>

namespace vy {

namespace {

// Files are found through file_index_ and endpoints through their match key, while Import nodes
// are in neither of the two hash indexes.
bool is_named_kind(NodeKindTag tag) {
  return tag != NodeKindTag::File && tag != NodeKindTag::Import && tag != NodeKindTag::ApiEndpoint;
}

// FNV-1a over the tag byte and the text.
uint64_t text_key(uint8_t tag, std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  // With the tag hashed first, a function and a component of the same name get different keys.
  // Different names can still collide, so lookups compare tag and text as well.
  hash = (hash ^ tag) * 0x100000001b3ull;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return hash;
}

uint64_t name_key(NodeKindTag tag, std::string_view name) {
  return text_key(static_cast<uint8_t>(tag), name);
}

}  // namespace

uint64_t named_node_key(NodeKindTag tag, std::string_view name) {
  return name_key(tag, name);
}

namespace {

// 0xFF takes the place of the tag byte. These keys are used with by_endpoint_key_ only, apart from
// the name keys.
uint64_t endpoint_key_hash(std::string_view key) {
  return text_key(0xFF, key);
}

// Keeps each index list ascending, which unindex_node needs for its binary search and which lets
// lookups return ascending nodes without sorting.
void insert_sorted(std::vector<NodeIndex>& nodes, NodeIndex index) {
  nodes.insert(std::lower_bound(nodes.begin(), nodes.end(), index), index);
}

// The record of a live node whose owning file's path is `file_path` (defined with the snapshots).
GraphNode node_record(NodeIndex index, const NodeKind& kind, std::optional<SharedText> file_path,
                      std::optional<GraphSourceSpan> span);

// The index space is 32-bit with 0xFFFFFFFF meaning "no index"; running out is not recoverable.
[[noreturn]] void index_space_exhausted() {
  spdlog::critical("semantic graph index space exhausted");
  std::abort();
}

}  // namespace

// A node's record as it was when a journal began, kept without copying a text: a live node's
// weight never changes, so it is kept only once the node is removed (moved out of its slot then).
// The owning file is kept as its slot; a node's owner changes only with an edge of the node's own,
// which records the node first, so that slot held the same file then, and its own entry holds the
// file's weight if the file went since.
struct SemanticGraph::JournalBefore {
  // Whether the slot held a node when it was first recorded; false marks a node that was added
  // since.
  bool live = false;
  bool vacated = false;  // removed since; `weight` is what it held
  NodeIndex file = kNoIndex;
  std::optional<GraphSourceSpan> span;
  std::optional<NodeKind> weight;
};

struct SemanticGraph::Journal {
  using Before = JournalBefore;
  // In the order of the nodes' first changes; the graph's journal_at_ finds a node's entry.
  std::vector<std::pair<NodeIndex, Before>> before;
  // Every edge added (+1) or removed (-1), summed per edge when the journal ends.
  std::vector<std::pair<GraphEdge, int>> edge_changes;
};

// These are defaulted here because Journal is complete only in this file, and the unique_ptr needs
// the full type to destroy it.
SemanticGraph::SemanticGraph() = default;
SemanticGraph::~SemanticGraph() = default;
SemanticGraph::SemanticGraph(SemanticGraph&&) noexcept = default;
SemanticGraph& SemanticGraph::operator=(SemanticGraph&&) noexcept = default;

// journal_at_ holds the entry's position plus one, so 0 means not recorded: the first node
// recorded stores 1 and is found at before[0]. The pointer goes into a vector and may dangle once
// another node is recorded.
SemanticGraph::JournalBefore* SemanticGraph::journal_entry(NodeIndex index) {
  if (index >= journal_at_.size() || journal_at_[index] == 0) return nullptr;
  return &journal_->before[journal_at_[index] - 1].second;
}

// Must be called before the change it records, as only the first call for a node stores anything.
// A slot without a live node keeps live false, which is how end_journal tells a new node from a
// changed one.
void SemanticGraph::journal_node(NodeIndex index) {
  if (!journal_) return;
  if (index >= journal_at_.size()) journal_at_.resize(std::max<size_t>(index + 1, nodes_.size()));
  if (journal_at_[index] != 0) return;
  Journal::Before& before = journal_->before.emplace_back(index, Journal::Before{}).second;
  journal_at_[index] = static_cast<uint32_t>(journal_->before.size());
  if (!is_live_node(index)) return;
  before.live = true;
  before.file = nodes_[index].file;
  before.span = span(index);
}

void SemanticGraph::journal_edge(const EdgeEnds& ends, int change) {
  if (!journal_) return;
  journal_->edge_changes.emplace_back(GraphEdge{ends.from, ends.to, ends.kind}, change);
}

void SemanticGraph::begin_journal() {
  // A journal begun again starts afresh.
  if (journal_) {
    for (const auto& [index, then] : journal_->before) journal_at_[index] = 0;
  }
  journal_ = std::make_unique<Journal>();
  // Room for a saved file's change without growing.
  journal_->before.reserve(128);
  journal_->edge_changes.reserve(128);
}

// Compares every recorded node with what its slot holds now. A node both added and removed in
// between appears nowhere. A slot that was emptied and filled again counts as changed, not
// removed, and only if weight, span or path differ.
GraphDelta SemanticGraph::end_journal() {
  GraphDelta delta;
  if (!journal_) return delta;
  // The weight and owning file's path a node had when the journal began.
  auto weight_then = [&](NodeIndex index, const Journal::Before& then) -> const NodeKind& {
    // Valid only for an entry that was live: unless vacated, its weight still sits unchanged in
    // the slot. The caller below tests then.live first.
    return then.vacated ? *then.weight : *nodes_[index].weight;
  };
  auto path_then = [&](NodeIndex index,
                       const Journal::Before& then) -> std::optional<std::string_view> {
    const NodeKind& weight = weight_then(index, then);
    if (weight.tag == NodeKindTag::File) return weight.text;
    if (then.file == kNoIndex) return std::nullopt;
    // The file may have been removed and its slot taken by another node; the journal's entry then
    // still has the old path.
    const Journal::Before* file = journal_entry(then.file);
    if (file != nullptr && file->vacated) return file->weight->text;
    return nodes_[then.file].weight->text;
  };
  auto path_now = [&](NodeIndex index) -> std::optional<std::string_view> {
    auto file = node_file_node(index);
    if (!file) return std::nullopt;
    return nodes_[*file].weight->text;
  };
  std::vector<NodeIndex> changed;
  for (const auto& [index, then] : journal_->before) {
    if (!is_live_node(index)) {
      if (then.live) delta.removed_node_ids.push_back(index);
      continue;
    }
    // Touching a node is not enough to report it. One that lost an edge and got it back, with
    // weight, span and path as before, is left out.
    if (then.live && weight_then(index, then) == *nodes_[index].weight &&
        then.span == span(index) && path_then(index, then) == path_now(index)) {
      continue;
    }
    changed.push_back(index);
  }
  // path_then reads journal_, so all comparisons with the old state must be finished before the
  // journal is moved out. Resetting the used entries to 0 readies journal_at_ for the next
  // journal.
  std::unique_ptr<Journal> journal = std::move(journal_);
  for (const auto& [index, then] : journal->before) journal_at_[index] = 0;
  // Built in id order, the records of one file sharing its path.
  std::sort(changed.begin(), changed.end());
  delta.upserted_nodes.reserve(changed.size());
  // A saved file's nodes are most of a delta: its path is made once for a run of them.
  NodeIndex path_file = kNoIndex;
  SharedText path_text;
  for (NodeIndex index : changed) {
    std::optional<SharedText> path;
    if (auto file = node_file_node(index)) {
      if (*file != path_file) {
        path_file = *file;
        path_text = SharedText(nodes_[*file].weight->text);
      }
      path = path_text;
    }
    delta.upserted_nodes.push_back(
        node_record(index, *nodes_[index].weight, std::move(path), span(index)));
  }
  auto by_ends = [](const GraphEdge& a, const GraphEdge& b) {
    return std::tie(a.from, a.to, a.kind) < std::tie(b.from, b.to, b.kind);
  };
  std::vector<std::pair<GraphEdge, int>>& changes = journal->edge_changes;
  // Sorting brings all changes of one edge together, so that the loop below can sum them in one
  // run.
  std::sort(changes.begin(), changes.end(),
            [&](const auto& a, const auto& b) { return by_ends(a.first, b.first); });
  for (size_t at = 0; at < changes.size();) {
    const GraphEdge edge = changes[at].first;
    int change = 0;
    // In a sorted list, not being less than the next element means having the same ends and kind.
    for (; at < changes.size() && !by_ends(edge, changes[at].first); ++at)
      change += changes[at].second;
    // An edge removed and made again sums to zero and is not reported.
    if (change == 0) continue;
    int now = 0;
    // If the source is gone, now stays 0, and a net change of -1 gives one edge before and none
    // left: removed.
    if (is_live_node(edge.from)) {
      for_each_outgoing(edge.from, [&](EdgeIndex, const EdgeEnds& ends) {
        if (ends.to == edge.to && ends.kind == edge.kind) ++now;
      });
    }
    // Parallel edges count as one in the delta. With two such edges now and a net change of +1
    // there was one before, so nothing is reported; with +2 there was none, and the edge is listed
    // once as added.
    int then = now - change;
    if (then > 0 && now == 0) delta.removed_edges.push_back(edge);
    if (then == 0 && now > 0) delta.added_edges.push_back(edge);
  }
  std::sort(delta.removed_node_ids.begin(), delta.removed_node_ids.end());
  return delta;
}

// Takes the most recently freed slot first, so the index of a removed node may soon name another
// one. Whoever keeps indices must drop them when the node goes.
NodeIndex SemanticGraph::add_node(NodeKind kind) {
  NodeIndex index;
  if (!free_nodes_.empty()) {
    index = free_nodes_.back();
    free_nodes_.pop_back();
  } else {
    if (nodes_.size() >= kNoIndex) index_space_exhausted();
    index = static_cast<NodeIndex>(nodes_.size());
    nodes_.emplace_back();
  }
  // The order matters: journal_node has to see the slot still empty to count the node as new, and
  // index_node reads the weight before it is moved into the slot.
  journal_node(index);
  index_node(index, kind);
  NodeSlot& slot = nodes_[index];
  slot = NodeSlot{};
  slot.weight = std::move(kind);
  ++live_nodes_;
  return index;
}

EdgeIndex SemanticGraph::add_owned_edge(NodeIndex from, NodeIndex to, EdgeKind kind,
                                        EdgeOwner owner) {
  EdgeIndex index = add_graph_edge(from, to, kind);
  if (index != kNoIndex) {
    edges_[index].owned = true;
    edges_[index].owner = owner;
  }
  return index;
}

// Gives none for a dead edge as well as for one without an owner, so only for a live edge does
// none mean that no link phase made it.
std::optional<EdgeOwner> SemanticGraph::edge_owner(EdgeIndex index) const {
  if (!is_live_edge(index) || !edges_[index].owned) return std::nullopt;
  return edges_[index].owner;
}

// Puts the edge behind `after` in the source's outgoing list, or at its head when `after` is
// kNoIndex; in the target's incoming list it always goes to the head. `after` must be a live edge
// of the same source, which is not checked here: the new edge joins whatever list `after` is in.
EdgeIndex SemanticGraph::add_graph_edge_after(NodeIndex from, NodeIndex to, EdgeKind kind,
                                              EdgeIndex after) {
  if (!is_live_node(from) || !is_live_node(to)) return kNoIndex;
  // Both nodes are recorded before anything changes, because the new edge may alter the target's
  // owning file further down.
  journal_node(from);
  journal_node(to);
  journal_edge(EdgeEnds{from, to, kind}, +1);
  EdgeIndex index;
  if (!free_edges_.empty()) {
    index = free_edges_.back();
    free_edges_.pop_back();
  } else {
    if (edges_.size() >= kNoIndex) index_space_exhausted();
    index = static_cast<EdgeIndex>(edges_.size());
    edges_.emplace_back();
  }
  EdgeSlot& slot = edges_[index];
  slot.live = true;
  slot.ends = EdgeEnds{from, to, kind};
  // This refers to the link that will point at the new edge. It is taken only after edges_ has
  // grown, since growing can move the slots.
  EdgeIndex& previous = after == kNoIndex ? nodes_[from].first_out : edges_[after].next_out;
  slot.next_out = previous;
  previous = index;
  slot.next_in = nodes_[to].first_in;
  nodes_[to].first_in = index;
  if (is_file_parent_edge(slot.ends)) nodes_[to].file = from;  // the newest such parent counts
  ++live_edges_;
  return index;
}

// Unlinking walks each list up to the edge, so its cost grows with the number of newer edges at
// both nodes. remove_node passes the head of a list each time, which makes one of the two walks a
// single step.
bool SemanticGraph::remove_edge(EdgeIndex index) {
  if (!is_live_edge(index)) return false;
  EdgeSlot& slot = edges_[index];
  journal_node(slot.ends.from);
  journal_node(slot.ends.to);
  journal_edge(slot.ends, -1);
  // Unlink from the source's outgoing list and the target's incoming list (singly linked: walk to
  // it).
  for (EdgeIndex* link = &nodes_[slot.ends.from].first_out; *link != kNoIndex;
       link = &edges_[*link].next_out) {
    if (*link == index) {
      *link = slot.next_out;
      break;
    }
  }
  for (EdgeIndex* link = &nodes_[slot.ends.to].first_in; *link != kNoIndex;
       link = &edges_[*link].next_in) {
    if (*link == index) {
      *link = slot.next_in;
      break;
    }
  }
  // The ends are copied because the slot is cleared before they are needed for the owner check.
  const EdgeEnds ends = slot.ends;
  slot = EdgeSlot{};
  // When the edge that gave the target its file goes, the newest remaining File parent takes over,
  // or none. The source must still have its weight here, which is why remove_node drops the edges
  // before it clears the slot.
  if (is_file_parent_edge(ends) && nodes_[ends.to].file == ends.from && is_live_node(ends.to)) {
    nodes_[ends.to].file = find_file_parent(ends.to);
  }
  free_edges_.push_back(index);
  --live_edges_;
  return true;
}

bool SemanticGraph::remove_node(NodeIndex index) {
  if (!is_live_node(index)) return false;
  // Recorded before the edges go, because losing them can change the owning file that the journal
  // has to keep.
  journal_node(index);
  // Outgoing edges first, then incoming, each newest first.
  while (nodes_[index].first_out != kNoIndex) remove_edge(nodes_[index].first_out);
  while (nodes_[index].first_in != kNoIndex) remove_edge(nodes_[index].first_in);
  // The index entry is found through the weight, so this must come before the weight is moved
  // away.
  unindex_node(index, *nodes_[index].weight);
  // Only the weight from the journal's start is kept. A node added since has live false, and if
  // the slot was vacated before, the first weight stays in place.
  if (JournalBefore* before = journal_entry(index); before && before->live && !before->vacated) {
    before->vacated = true;
    before->weight = std::move(nodes_[index].weight);
  }
  nodes_[index] = NodeSlot{};
  free_nodes_.push_back(index);
  --live_nodes_;
  return true;
}

// Reads the source's weight without a check, so the source must be a live node.
bool SemanticGraph::is_file_parent_edge(const EdgeEnds& ends) const {
  return (ends.kind == EdgeKind::Contains || ends.kind == EdgeKind::Imports) &&
         nodes_[ends.from].weight->tag == NodeKindTag::File;
}

// New edges go to the head of the incoming list, so the first match is the newest parent, the same
// choice add_graph_edge_after makes.
NodeIndex SemanticGraph::find_file_parent(NodeIndex node) const {
  for (EdgeIndex e = nodes_[node].first_in; e != kNoIndex; e = edges_[e].next_in) {
    if (is_file_parent_edge(edges_[e].ends)) return edges_[e].ends.from;
  }
  return kNoIndex;
}

// A miss gives a shared empty list instead of adding an entry to the map. The reference holds only
// until that index changes.
const std::vector<NodeIndex>& SemanticGraph::nodes_of(
    const std::unordered_map<uint64_t, std::vector<NodeIndex>>& index, uint64_t key) {
  static const NeverDestroyed<std::vector<NodeIndex>> kNone;
  auto it = index.find(key);
  return it == index.end() ? *kNone : it->second;
}

void SemanticGraph::index_node(NodeIndex index, const NodeKind& kind) {
  if (kind.tag == NodeKindTag::ApiEndpoint) {
    insert_sorted(by_endpoint_key_[endpoint_key_hash(endpoint_match_key(kind))], index);
  } else if (is_named_kind(kind.tag)) {
    insert_sorted(by_name_[name_key(kind.tag, kind.text)], index);
  }
}

// The weight must be the one the node was indexed with, or its entry is not found. A list that
// becomes empty is erased, so names no longer in use leave nothing behind in the map.
void SemanticGraph::unindex_node(NodeIndex index, const NodeKind& kind) {
  auto drop = [index](auto& map, uint64_t key) {
    auto it = map.find(key);
    if (it == map.end()) return;
    std::vector<NodeIndex>& nodes = it->second;
    auto at = std::lower_bound(nodes.begin(), nodes.end(), index);
    if (at != nodes.end() && *at == index) nodes.erase(at);
    if (nodes.empty()) map.erase(it);
  };
  if (kind.tag == NodeKindTag::ApiEndpoint) {
    drop(by_endpoint_key_, endpoint_key_hash(endpoint_match_key(kind)));
  } else if (is_named_kind(kind.tag)) {
    drop(by_name_, name_key(kind.tag, kind.text));
  }
}

// A path has one File node: asking again returns the same index. A new path enters file_index_ and
// ordered_files_ together, and remove_file_from_graph takes it out of both.
NodeIndex SemanticGraph::get_or_add_file_node(std::string path) {
  if (auto it = file_index_.find(path); it != file_index_.end()) return it->second;
  NodeIndex index = add_node(NodeKind::file(path));
  auto [it, inserted] = file_index_.emplace(std::move(path), index);
  ordered_files_.insert(it->first);
  return index;
}

// The Contains edge gets no owner, and by that PreviousSymbols recognises a parsed symbol. Setting
// the span directly needs no journal call, as add_node has just recorded the slot.
NodeIndex SemanticGraph::add_symbol_node(NodeIndex parent, NodeKind kind,
                                         std::optional<GraphSourceSpan> span) {
  NodeIndex index = add_node(std::move(kind));
  if (span) {
    nodes_[index].span = *span;
    nodes_[index].has_span = true;
  }
  add_graph_edge(parent, index, EdgeKind::Contains);
  return index;
}

// Differs from add_symbol_node in the linked mark and in the edge's owner, so the node counts as
// link output and not as one of the file's parsed symbols.
NodeIndex SemanticGraph::add_linked_node(NodeIndex parent, NodeKind kind,
                                         std::optional<GraphSourceSpan> span, EdgeOwner owner) {
  NodeIndex index = add_node(std::move(kind));
  nodes_[index].linked = true;
  if (span) {
    nodes_[index].span = *span;
    nodes_[index].has_span = true;
  }
  add_owned_edge(parent, index, EdgeKind::Contains, owner);
  return index;
}

// Removes everything the file contains, linked nodes included, and its Import nodes. A File node
// it imports loses only the edge. The lists are copied first because the removals change the chain
// being walked.
void SemanticGraph::remove_file_children(NodeIndex node) {
  if (!is_live_node(node)) return;
  std::vector<EdgeIndex> edges;
  std::vector<NodeIndex> children;
  for_each_outgoing(node, [&](EdgeIndex e, const EdgeEnds& ends) {
    if (ends.kind == EdgeKind::Contains) {
      edges.push_back(e);
      children.push_back(ends.to);
    } else if (ends.kind == EdgeKind::Imports) {
      edges.push_back(e);
      if (nodes_[ends.to].weight->tag == NodeKindTag::Import) children.push_back(ends.to);
    }
  });
  for (EdgeIndex e : edges) remove_edge(e);
  for (NodeIndex child : children) {
    if (!is_live_node(child)) continue;  // listed twice
    remove_node(child);
  }
}

bool SemanticGraph::remove_file_from_graph(std::string_view path) {
  auto it = file_index_.find(std::string(path));
  if (it == file_index_.end()) return false;
  NodeIndex node = it->second;
  // it->first is read from the file_index_ entry, so this has to come before that entry is erased.
  ordered_files_.erase(it->first);
  file_index_.erase(it);
  // Link records are kept by node index. Left in place, the record would pass to whichever node
  // takes the freed slot next.
  links_.erase(node);
  remove_file_children(node);
  remove_node(node);
  return true;
}

// The added slash keeps sibling folders out: "src" becomes "src/", which fits "src/a.ts" but not
// "src2/a.ts". In sorted order the matches form one run, so the loop ends at the first key that
// does not fit. An empty folder gives an empty prefix and so every key that is not empty.
std::vector<std::string> SemanticGraph::file_keys_below(std::string_view folder) const {
  std::vector<std::string> keys;
  std::string prefix(folder);
  if (!prefix.empty()) prefix.push_back('/');
  for (auto it = ordered_files_.lower_bound(prefix);
       it != ordered_files_.end() && it->starts_with(prefix); ++it) {
    if (it->size() > prefix.size()) keys.emplace_back(*it);
  }
  return keys;
}

std::optional<NodeIndex> SemanticGraph::file_node(std::string_view path) const {
  auto it = file_index_.find(std::string(path));
  if (it == file_index_.end()) return std::nullopt;
  return it->second;
}

std::optional<GraphSourceSpan> SemanticGraph::span(NodeIndex index) const {
  if (!is_live_node(index) || !nodes_[index].has_span) return std::nullopt;
  return nodes_[index].span;
}

void SemanticGraph::set_span(NodeIndex index, std::optional<GraphSourceSpan> span) {
  // Setting the same span again leaves the journal untouched, so an unchanged node costs nothing
  // in the delta.
  if (!is_live_node(index) || span == this->span(index)) return;
  journal_node(index);
  nodes_[index].has_span = span.has_value();
  nodes_[index].span = span.value_or(GraphSourceSpan{});
}

std::vector<std::pair<NodeIndex, EdgeKind>> SemanticGraph::outgoing_edge_targets(
    NodeIndex node) const {
  std::vector<std::pair<NodeIndex, EdgeKind>> out;
  if (!is_live_node(node)) return out;
  for_each_outgoing(node,
                    [&](EdgeIndex, const EdgeEnds& ends) { out.emplace_back(ends.to, ends.kind); });
  return out;
}

// A File node is its own owner. For other nodes this reads the cached parent, so it takes no walk;
// none means that the node is dead or that no file holds it.
std::optional<NodeIndex> SemanticGraph::node_file_node(NodeIndex node) const {
  const NodeKind* kind = this->node(node);
  if (kind == nullptr) return std::nullopt;
  if (kind->tag == NodeKindTag::File) return node;
  if (nodes_[node].file == kNoIndex) return std::nullopt;
  return nodes_[node].file;
}

std::optional<std::string> SemanticGraph::node_file_path(NodeIndex node) const {
  auto file = node_file_node(node);
  if (!file) return std::nullopt;
  return nodes_[*file].weight->text;
}

// The result is ascending and without duplicates, as find_named_nodes_in_files needs for its
// binary search. Imports that ended at an Import node are left out.
std::vector<NodeIndex> SemanticGraph::imported_file_nodes(NodeIndex node) const {
  std::vector<NodeIndex> files;
  if (!is_live_node(node)) return files;
  for_each_outgoing(node, [&](EdgeIndex, const EdgeEnds& ends) {
    if (ends.kind == EdgeKind::Imports && nodes_[ends.to].weight->tag == NodeKindTag::File)
      files.push_back(ends.to);
  });
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

std::vector<NodeIndex> SemanticGraph::importing_file_nodes(NodeIndex node) const {
  std::vector<NodeIndex> files;
  if (!is_live_node(node)) return files;
  for_each_incoming(node, [&](EdgeIndex, const EdgeEnds& ends) {
    if (ends.kind == EdgeKind::Imports && nodes_[ends.from].weight->tag == NodeKindTag::File)
      files.push_back(ends.from);
  });
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

PathSet SemanticGraph::imported_file_paths(NodeIndex node) const {
  PathSet paths;
  if (!is_live_node(node)) return paths;
  for_each_outgoing(node, [&](EdgeIndex, const EdgeEnds& ends) {
    if (ends.kind != EdgeKind::Imports) return;
    const NodeKind& target = *nodes_[ends.to].weight;
    if (target.tag == NodeKindTag::File) paths.insert(target.text);
  });
  return paths;
}

std::vector<NodeIndex> SemanticGraph::find_nodes_by_name(NodeKindTag tag,
                                                         std::string_view name) const {
  std::vector<NodeIndex> out;
  for (NodeIndex index : nodes_of(by_name_, name_key(tag, name))) {
    const NodeKind& kind = *nodes_[index].weight;
    // Different names can share a hash, so tag and text decide.
    if (kind.tag == tag && kind.text == name) out.push_back(index);
  }
  return out;
}

// `files` must be ascending. There are two ways to search, chosen by expected work: with three
// files and five nodes under the key, 5 <= 6 and the five are filtered by owner; with seven nodes,
// each file's own sorted list is searched instead.
std::vector<NodeIndex> SemanticGraph::find_named_nodes_in_files(
    NodeKindTag tag, std::string_view name, const std::vector<NodeIndex>& files) const {
  std::vector<NodeIndex> out;
  if (files.empty()) return out;
  const uint64_t key = name_key(tag, name);
  auto matches = [&](NodeIndex index) {
    const NodeKind& kind = *nodes_[index].weight;
    return kind.tag == tag && kind.text == name;
  };
  const std::vector<NodeIndex>& all = nodes_of(by_name_, key);
  if (all.size() <= 2 * files.size()) {
    for (NodeIndex index : all) {
      NodeIndex file = nodes_[index].file;
      if (file != kNoIndex && std::binary_search(files.begin(), files.end(), file) &&
          matches(index))
        out.push_back(index);
    }
    return out;
  }
  for (NodeIndex file : files) {
    const FileLinks* links = links_.find(file);
    if (links == nullptr) continue;
    // The comparison looks at the key alone, so the 0 beside it is only a filler.
    auto range = std::equal_range(links->named.begin(), links->named.end(),
                                  std::pair<uint64_t, NodeIndex>{key, 0},
                                  [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
      // The file's index lists its parsed symbols; the node must still be owned by that file.
      if (is_live_node(it->second) && nodes_[it->second].file == file && matches(it->second))
        out.push_back(it->second);
    }
  }
  // Hits were gathered file by file; sorting gives the same ascending order as the first way.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<NodeIndex> SemanticGraph::find_named_in_files(NodeKindTag tag, std::string_view name,
                                                          const PathSet& files) const {
  std::vector<NodeIndex> out;
  // An empty set means no files and so no nodes, not a search everywhere.
  if (files.empty()) return out;
  for (NodeIndex index : find_nodes_by_name(tag, name)) {
    auto path = node_file_path(index);
    if (path && files.contains(*path)) out.push_back(index);
  }
  return out;
}

std::vector<NodeIndex> SemanticGraph::find_function_nodes_in_files(std::string_view name,
                                                                   const PathSet& files) const {
  return find_named_in_files(NodeKindTag::Function, name, files);
}

std::vector<NodeIndex> SemanticGraph::find_component_nodes_in_files(std::string_view name,
                                                                    const PathSet& files) const {
  return find_named_in_files(NodeKindTag::UiComponent, name, files);
}

std::vector<NodeIndex> SemanticGraph::find_endpoint_nodes_by_key(std::string_view key) const {
  std::vector<NodeIndex> out;
  for (NodeIndex index : nodes_of(by_endpoint_key_, endpoint_key_hash(key))) {
    // The match key is worked out again from the weight, because other endpoints may share the
    // hash.
    if (endpoint_match_key(*nodes_[index].weight) == key) out.push_back(index);
  }
  return out;
}

std::vector<NodeIndex> SemanticGraph::find_endpoint_nodes_in_file(std::string_view key,
                                                                  std::string_view path) const {
  std::vector<NodeIndex> out;
  for (NodeIndex index : find_endpoint_nodes_by_key(key)) {
    auto owner = node_file_path(index);
    if (owner && *owner == path) out.push_back(index);
  }
  return out;
}

namespace {

// Lower-cases ASCII letters in place, with no branch per character: names mix the cases, and a
// branch on each character was mispredicted at every change of case.
void lowercase_ascii(char* at, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(at[i]);
    // The subtraction wraps round for characters below 'A', so one comparison tests both ends: '@'
    // gives 255 and fails, 'Z' gives 25 and passes, 'a' gives 32 and fails. Setting 0x20 turns 'Q'
    // (0x51) into 'q' (0x71), and bytes outside ASCII stay as they are.
    const bool upper = static_cast<unsigned char>(c - 'A') <= 'Z' - 'A';
    at[i] = static_cast<char>(c | (upper ? 0x20 : 0));
  }
}

// The record of a live node whose owning file's path is `file_path` (shared by every record of
// that file). The texts made for the record (its title, an endpoint's handler, the search text)
// share one block.
GraphNode node_record(NodeIndex index, const NodeKind& kind, std::optional<SharedText> file_path,
                      std::optional<GraphSourceSpan> span) {
  GraphNode record;
  record.id = index;
  record.kind = kind;
  GraphNodeMeta& meta = record.meta;
  meta.kind_label = SharedText::of_static(kind_label(kind.tag));
  // A File node's title is its own path.
  const bool file = kind.tag == NodeKindTag::File;
  const bool endpoint = kind.tag == NodeKindTag::ApiEndpoint;
  std::string endpoint_title;
  // Method GET, text "/users" and handler "list" give the title "GET /users -> list"; an absent
  // method or handler drops out with its separator.
  if (endpoint) {
    if (kind.method()) endpoint_title = *kind.method() + " ";
    endpoint_title += kind.text;
    if (kind.handler()) endpoint_title += " -> " + *kind.handler();
  }
  const std::string_view title =
      file ? (file_path ? file_path->view() : std::string_view(kind.text))
           : (endpoint ? std::string_view(endpoint_title) : std::string_view(kind.text));
  const std::optional<std::string_view> handler =
      endpoint && kind.handler() ? std::optional<std::string_view>(*kind.handler()) : std::nullopt;
  // An endpoint is known by its handler, or has no symbol name without one; a file has none, and
  // any other node uses its title.
  const std::optional<std::string_view> symbol_name =
      endpoint ? handler : (file ? std::nullopt : std::optional<std::string_view>(title));
  // Title, kind label, path and symbol name, lower-cased.
  const std::string_view parts[] = {title, meta.kind_label,
                                    file_path ? file_path->view() : std::string_view(),
                                    symbol_name.value_or(std::string_view())};
  const bool present[] = {true, true, file_path.has_value(), symbol_name.has_value()};
  size_t search_size = 0;
  // Must equal what the fill below writes: each present part, with a space before all but the
  // first. Lengths 3, 8, 8 and 3 give 3 + 9 + 9 + 4 = 25; with a part missing, its space goes too.
  for (size_t i = 0; i < 4; ++i) search_size += present[i] ? parts[i].size() + (i > 0 ? 1 : 0) : 0;
  // A File node's title shares the text of its path, so it takes no room in the block.
  const size_t own_title = file ? 0 : title.size();
  const size_t own_handler = handler ? handler->size() : 0;
  // The block holds title, handler and search text in that order. For "GET /users -> list" the
  // title takes 18 bytes, the handler "list" starts at 18 and the search text at 22; the slices
  // further down use these same offsets.
  const SharedText block =
      SharedText::filled(own_title + own_handler + search_size, [&](char* out) {
        std::memcpy(out, title.data(), own_title);
        if (handler) std::memcpy(out + own_title, handler->data(), own_handler);
        char* search = out + own_title + own_handler;
        char* at = search;
        for (size_t i = 0; i < 4; ++i) {
          if (!present[i]) continue;
          if (i > 0) *at++ = ' ';
          std::memcpy(at, parts[i].data(), parts[i].size());
          at += parts[i].size();
        }
        // Only the search part is lower-cased, so title and handler keep their case for display.
        lowercase_ascii(search, search_size);
      });
  if (file) {
    meta.title = file_path ? *file_path : SharedText(kind.text);
  } else {
    meta.title = block.slice(0, own_title);
  }
  if (handler) meta.symbol_name = block.slice(own_title, own_handler);
  if (!endpoint && !file) meta.symbol_name = meta.title;
  meta.file_path = std::move(file_path);
  meta.source_span = span;
  meta.search_text = block.slice(own_title + own_handler, search_size);
  return record;
}

// Above this many nodes a snapshot builds its records on several threads.
constexpr size_t kParallelSnapshotNodes = 8192;
// This counts the calling thread, so at most three helpers are started.
constexpr size_t kSnapshotThreads = 4;

}  // namespace

// An index without a live node gives a record holding nothing but the id. Each call makes its own
// copy of the path, which snapshot_graph and end_journal avoid by sharing it.
GraphNode SemanticGraph::build_graph_node(NodeIndex index) const {
  const NodeKind* kind = node(index);
  if (kind == nullptr) {
    GraphNode record;
    record.id = index;
    return record;
  }
  std::optional<SharedText> path;
  if (auto file = node_file_node(index)) path = SharedText(nodes_[*file].weight->text);
  return node_record(index, *kind, std::move(path), span(index));
}

GraphSnapshot SemanticGraph::snapshot_graph() const {
  GraphSnapshot snapshot;
  // Every File node's path once; the records of its file share it.
  std::vector<SharedText> paths(nodes_.size());
  // Listing the live nodes first fixes each record's place, so the records come out in ascending
  // id order whichever thread finishes first, and the chunks hold records rather than empty slots.
  std::vector<NodeIndex> live;
  live.reserve(live_nodes_);
  for (NodeIndex i = 0; i < nodes_.size(); ++i) {
    if (!nodes_[i].weight) continue;
    live.push_back(i);
    if (nodes_[i].weight->tag == NodeKindTag::File) paths[i] = SharedText(nodes_[i].weight->text);
  }
  snapshot.nodes.resize(live.size());
  // Several threads may run this at once. Each writes only its own range of snapshot.nodes, which
  // already has its final size, and otherwise just reads, so the graph must not change until the
  // helpers are done.
  auto build = [&](size_t begin, size_t end) {
    for (size_t at = begin; at < end; ++at) {
      const NodeIndex index = live[at];
      const NodeSlot& slot = nodes_[index];
      std::optional<SharedText> path;
      if (slot.weight->tag == NodeKindTag::File) {
        path = paths[index];
      } else if (slot.file != kNoIndex) {
        const NodeKind& owner = *nodes_[slot.file].weight;
        path = owner.tag == NodeKindTag::File ? paths[slot.file] : SharedText(owner.text);
      }
      snapshot.nodes[at] = node_record(index, *slot.weight, std::move(path), span(index));
    }
  };
  // The records are independent: large graphs split them over a few threads (readers only).
  const size_t threads =
      live.size() >= kParallelSnapshotNodes
          ? std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kSnapshotThreads)
          : 1;
  // Rounded up so that the chunks cover every node: 10000 nodes on 3 threads give 3334 each, and
  // the last range is cut to 3332. The clamp above also turns a hardware_concurrency of 0 into 1,
  // which keeps this from dividing by zero.
  const size_t chunk = (live.size() + threads - 1) / threads;
  {
    // The threads join when this block ends, so all records are complete before the snapshot is
    // returned.
    std::vector<std::jthread> helpers;
    for (size_t t = 1; t < threads; ++t) {
      helpers.emplace_back(build, std::min(live.size(), t * chunk),
                           std::min(live.size(), (t + 1) * chunk));
    }
    // The calling thread takes the first chunk itself; with one thread that is the whole list.
    build(0, std::min(live.size(), chunk));
  }
  snapshot.edges.reserve(live_edges_);
  // Edges come in slot order, which is not the order they were made in once slots have been
  // reused.
  for (EdgeIndex i = 0; i < edges_.size(); ++i) {
    if (edges_[i].live)
      snapshot.edges.push_back(
          GraphEdge{edges_[i].ends.from, edges_[i].ends.to, edges_[i].ends.kind});
  }
  return snapshot;
}

// Tests a single node by the rule of find_endpoint_nodes_by_key, without a search. A removed node
// gives false.
bool endpoint_key_matches(const SemanticGraph& graph, NodeIndex node, std::string_view key) {
  const NodeKind* kind = graph.node(node);
  return kind != nullptr && kind->tag == NodeKindTag::ApiEndpoint &&
         endpoint_match_key(*kind) == key;
}

namespace {
// The test of find_named_in_files for one known node. The cheap checks of tag and name come before
// the path, which has to be copied.
bool named_in_files(const SemanticGraph& graph, NodeIndex node, NodeKindTag tag,
                    std::string_view name, const PathSet& files) {
  if (files.empty()) return false;
  const NodeKind* kind = graph.node(node);
  if (kind == nullptr || kind->tag != tag || kind->text != name) return false;
  auto path = graph.node_file_path(node);
  return path && files.contains(*path);
}
}  // namespace

bool function_in_files(const SemanticGraph& graph, NodeIndex node, std::string_view name,
                       const PathSet& files) {
  return named_in_files(graph, node, NodeKindTag::Function, name, files);
}

bool component_in_files(const SemanticGraph& graph, NodeIndex node, std::string_view name,
                        const PathSet& files) {
  return named_in_files(graph, node, NodeKindTag::UiComponent, name, files);
}

}  // namespace vy
