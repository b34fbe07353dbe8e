#include "core/graph/graph_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/graph/cross_file_linking.h"
#include "core/graph/relation_linking.h"

namespace vy {

namespace {

// Live File nodes with a link record, ascending, so that a pass makes its nodes in one order.
std::vector<NodeIndex> live_files(const SemanticGraph& graph,
                                  const std::unordered_set<NodeIndex>& files) {
  std::vector<NodeIndex> out;
  out.reserve(files.size());
  for (NodeIndex file : files) {
    const NodeKind* kind = graph.node(file);
    if (kind != nullptr && kind->tag == NodeKindTag::File && graph.links().find(file) != nullptr)
      out.push_back(file);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Removes the edges the file's phase made that still stand (an edge removed with a node of another
// file may have left its slot to an edge someone else made).
void remove_phase_edges(SemanticGraph& graph, NodeIndex file, FileLinks& links, LinkPhase phase) {
  LinkPhaseRecord* record = links.existing_phase(phase);
  if (record == nullptr) return;
  const EdgeOwner owner{file, phase};
  for (EdgeIndex edge : record->edges) {
    if (graph.edge_owner(edge) == owner) graph.remove_edge(edge);
  }
  record->edges.clear();
}

// Files whose imports resolved against the given folders' files.
void probers_of(const SemanticGraph& graph, std::string_view key,
                std::unordered_set<NodeIndex>& out) {
  graph.links().probers_of_folder(folder_key_of(key), out);
}

// Resolves the file's import specifiers again against the graph's files; true when its file edges
// changed (they are then replaced).
bool reresolve_imports(SemanticGraph& graph, const std::filesystem::path& root, NodeIndex file,
                       const GraphLanguages& languages) {
  LinkState& state = graph.links();
  FileLinks* links = state.find(file);
  if (links == nullptr || !links->language) return false;
  const std::string key = graph.node(file)->text;
  const std::filesystem::path importing_file = root / key;
  std::vector<std::string> specifiers;
  std::vector<NodeIndex> old_targets;
  std::vector<EdgeIndex> old_edges;
  graph.for_each_outgoing(file, [&](EdgeIndex e, const EdgeEnds& ends) {
    if (ends.kind != EdgeKind::Imports) return;
    const NodeKind* target = graph.node(ends.to);
    if (target->tag == NodeKindTag::Import) {
      specifiers.push_back(target->text);
    } else if (target->tag == NodeKindTag::File) {
      old_targets.push_back(ends.to);
      old_edges.push_back(e);
    }
  });
  std::vector<LookupKey> probed;
  std::vector<NodeIndex> new_targets;
  for (const std::string& specifier : specifiers) {
    GraphFileProbe probe(graph, probed);
    if (auto target =
            languages.resolve_import(*links->language, root, importing_file, specifier, probe)) {
      if (auto node = graph.file_node(*target)) new_targets.push_back(*node);
    }
  }
  state.unregister_import_probes(file, *links);
  state.register_import_probes(file, *links, std::move(probed));
  std::vector<NodeIndex> before = old_targets;
  std::vector<NodeIndex> after = new_targets;
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  if (before == after) return false;
  for (EdgeIndex edge : old_edges) graph.remove_edge(edge);
  for (NodeIndex target : new_targets) graph.add_graph_edge(file, target, EdgeKind::Imports);
  return true;
}

void add_keys_of_children(const SemanticGraph& graph, NodeIndex file,
                          std::unordered_set<LookupKey>& keys) {
  graph.for_each_outgoing(file, [&](EdgeIndex, const EdgeEnds& ends) {
    if (ends.kind == EdgeKind::Contains) add_lookup_keys_of(*graph.node(ends.to), keys);
  });
}

}  // namespace

void add_lookup_keys_of(const NodeKind& kind, std::unordered_set<LookupKey>& keys) {
  switch (kind.tag) {
    case NodeKindTag::ApiEndpoint:
      keys.insert(endpoint_lookup_key(endpoint_match_key(kind)));
      break;
    case NodeKindTag::DbModel:
      keys.insert(model_lookup_key(kind.text));
      break;
    case NodeKindTag::Function:
      keys.insert(function_lookup_key(kind.text));
      break;
    default:
      break;
  }
}

void note_symbol_changed(LinkState& state, NodeIndex file, const NodeKind& kind) {
  if (!state.has_lookup_readers()) return;  // nobody to tell
  add_lookup_keys_of(kind, state.stale_lookups);
  if (kind.tag == NodeKindTag::Function) {
    state.stale_imported_lookups.emplace_back(file, imported_function_lookup_key(kind.text));
  } else if (kind.tag == NodeKindTag::UiComponent) {
    state.stale_imported_lookups.emplace_back(file, imported_component_lookup_key(kind.text));
  }
}

void note_file_added(SemanticGraph& graph, std::string_view key) {
  std::unordered_set<NodeIndex> probers;
  probers_of(graph, key, probers);
  LinkState& state = graph.links();
  for (NodeIndex file : probers) {
    state.reresolve.insert(file);
    // A mount followed through a module that now resolves elsewhere.
    state.relink.insert(file);
  }
}

void clear_file_links(SemanticGraph& graph, NodeIndex file, FileLinks& links) {
  LinkState& state = graph.links();
  for (LinkPhase phase : {LinkPhase::Endpoints, LinkPhase::Relations, LinkPhase::Mounts}) {
    remove_phase_edges(graph, file, links, phase);
  }
  for (NodeIndex mounted : links.mounted) {
    if (const NodeKind* kind = graph.node(mounted)) add_lookup_keys_of(*kind, state.stale_lookups);
    graph.remove_node(mounted);
  }
  links.mounted.clear();
}

bool remove_file_and_links(SemanticGraph& graph, std::string_view key) {
  auto file = graph.file_node(key);
  if (!file) return false;
  LinkState& state = graph.links();
  if (FileLinks* links = state.find(*file)) clear_file_links(graph, *file, *links);
  add_keys_of_children(graph, *file, state.stale_lookups);
  std::unordered_set<NodeIndex> affected;
  for (NodeIndex importer : graph.importing_file_nodes(*file)) affected.insert(importer);
  state.readers_of_file(*file, affected);
  std::unordered_set<NodeIndex> probers;
  probers_of(graph, key, probers);
  for (NodeIndex prober : probers) {
    state.reresolve.insert(prober);
    affected.insert(prober);
  }
  graph.remove_file_from_graph(key);  // drops the record
  affected.erase(*file);
  for (NodeIndex other : affected) state.relink.insert(other);
  state.reresolve.erase(*file);
  return true;
}

size_t remove_files_below(SemanticGraph& graph, std::string_view folder_key,
                          const std::unordered_set<std::string>& keep) {
  std::vector<std::string> below = graph.file_keys_below(folder_key);
  std::erase_if(below, [&](const std::string& key) { return keep.contains(key); });
  for (const std::string& key : below) remove_file_and_links(graph, key);
  return below.size();
}

namespace {

// Empties a set and gives its buckets back: after a full build these sets held every file, and
// clearing or copying them would cost that many buckets on every later save.
template <class Set>
void release(Set& set) {
  Set().swap(set);
}

}  // namespace

void link_pending_changes(SemanticGraph& graph, const std::filesystem::path& root,
                          const GraphLanguages& languages) {
  LinkState& state = graph.links();
  if (!state.pending()) return;

  // Files applied in this change are among them too: a file applied before a target it imports
  // joined the graph resolved without it.
  for (NodeIndex file : live_files(graph, state.reresolve)) {
    if (reresolve_imports(graph, root, file, languages)) state.dirty.insert(file);
  }
  release(state.reresolve);

  // Files whose mounts read something that changed. A dirty file's readers are re-linked, its
  // importers only where they looked up a name whose nodes changed: symbols that stayed keep
  // their nodes, and with them the edges others made to them.
  std::unordered_set<NodeIndex> mounts = std::move(state.relink);
  std::unordered_set<LookupKey> changed_names = std::move(state.stale_lookups);
  for (NodeIndex file : state.dirty) {
    mounts.insert(file);
    if (graph.is_live_node(file)) state.readers_of_file(file, mounts);
  }
  // Names looked up in imported files matter where the reader imports the changed file (the
  // mounts phase finds route handlers so, the relations phase functions and components).
  std::sort(state.stale_imported_lookups.begin(), state.stale_imported_lookups.end());
  for (size_t i = 0; i < state.stale_imported_lookups.size();) {
    const NodeIndex file = state.stale_imported_lookups[i].first;
    const std::vector<NodeIndex> importers = graph.importing_file_nodes(file);
    for (; i < state.stale_imported_lookups.size() && state.stale_imported_lookups[i].first == file;
         ++i) {
      if (!importers.empty())
        state.readers_of_lookup_among(state.stale_imported_lookups[i].second, importers, mounts);
    }
  }
  release(state.dirty);
  release(state.relink);
  release(state.stale_lookups);
  state.stale_imported_lookups.clear();

  const std::vector<NodeIndex> mount_files = live_files(graph, mounts);
  for (NodeIndex file : mount_files) {
    FileLinks& links = *state.find(file);
    // Mounted endpoints go with their phase; what others linked to them is re-linked below.
    for (NodeIndex mounted : links.mounted) {
      add_lookup_keys_of(*graph.node(mounted), changed_names);
      graph.remove_node(mounted);
    }
    links.mounted.clear();
    remove_phase_edges(graph, file, links, LinkPhase::Mounts);
    LinkReads reads;
    link_mounted_routes(graph, root, file, links, languages, reads);
    state.replace_reads(file, links, LinkPhase::Mounts, reads);
    for (NodeIndex mounted : links.mounted) add_lookup_keys_of(*graph.node(mounted), changed_names);
  }

  std::unordered_set<NodeIndex> relations = std::move(mounts);
  for (LookupKey key : changed_names) state.readers_of_lookup(key, relations);
  for (NodeIndex file : mount_files) state.readers_of_file(file, relations);
  const std::vector<NodeIndex> relation_files = live_files(graph, relations);
  for (NodeIndex file : relation_files) {
    FileLinks& links = *state.find(file);
    remove_phase_edges(graph, file, links, LinkPhase::Relations);
    LinkReads reads;
    if (!links.relations.empty()) link_pending_relations(graph, file, links, reads);
    state.replace_reads(file, links, LinkPhase::Relations, reads);
  }

  std::unordered_set<NodeIndex> endpoints = std::move(relations);
  for (NodeIndex file : relation_files) state.readers_of_file(file, endpoints);
  for (NodeIndex file : live_files(graph, endpoints)) {
    FileLinks& links = *state.find(file);
    remove_phase_edges(graph, file, links, LinkPhase::Endpoints);
    LinkReads reads;
    if (!links.endpoints.empty() || !links.mounted.empty())
      link_api_endpoints(graph, file, links, languages, reads);
    state.replace_reads(file, links, LinkPhase::Endpoints, reads);
  }
}

}  // namespace vy
