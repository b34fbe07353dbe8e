#pragma once
// What the graph keeps per file so that cross-file links can be made again for exactly the files a
// change affects: the file's unlinked relation ends, endpoints and module summary (inputs of the
// link phases), the nodes and edges the link phases made for it (their outputs), and what those
// phases read (names looked up, files read, folders probed), with the reverse indexes that answer
// "who reads this".
//
// A file's link output is made in three phases, each reading only what earlier phases made for any
// file: mounted routes (M), relation ends in other files (R), endpoint contracts (E).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/code_model/graph_model.h"
#include "core/code_model/module_summary.h"
#include "core/code_model/parsed_file.h"

namespace vy {

enum class LinkPhase : uint8_t { Mounts = 0, Relations = 1, Endpoints = 2 };
inline constexpr size_t kLinkPhaseCount = 3;

// A relation end: a node of the file itself, or a name to look for in other files.
struct LinkEnd {
  NodeIndex local = kNoIndex;
  std::string name;
  SymbolCategory category = SymbolCategory::Function;
};

// A References relation with at least one end that is not a symbol of its file.
struct PendingRelation {
  LinkEnd source;
  LinkEnd target;
  EdgeKind kind = EdgeKind::References;
};

// A hash of a name as a linker looks it up: one kind letter and the name. Collisions only make a
// change re-link a file more than needed.
using LookupKey = uint64_t;
LookupKey endpoint_lookup_key(std::string_view endpoint_key);
LookupKey model_lookup_key(std::string_view name);
LookupKey function_lookup_key(std::string_view name);
// Names looked up only in the files the reader imports: a change to such a name matters to the
// readers that import the changed file.
LookupKey imported_function_lookup_key(std::string_view name);
LookupKey imported_component_lookup_key(std::string_view name);
// The hash of the folder part of a workspace key ("" for a file at the top).
LookupKey folder_key_of(std::string_view file_key);

// What one link phase made for a file and what it read (each list sorted, each entry once), as
// registered in the reverse indexes.
struct LinkPhaseRecord {
  std::vector<EdgeIndex> edges;
  std::vector<LookupKey> lookups;
  std::vector<NodeIndex> files_read;
  std::vector<LookupKey> probes;  // folders its resolution probed

  bool empty() const {
    return edges.empty() && lookups.empty() && files_read.empty() && probes.empty();
  }
};

// Most files make and read little, so a phase's record exists only while it holds something.
struct FileLinks {
  std::optional<LanguageId> language;
  // Inputs, set when the file's own subgraph is applied.
  std::vector<PendingRelation> relations;
  std::vector<NodeIndex> endpoints;  // the file's ApiEndpoint symbols, as its symbol map holds them
  std::unique_ptr<ModuleSummary> summary;
  std::vector<LookupKey> import_probes;  // folders its import resolution probed
  // Its symbols by named_node_key, and then in parse order: lookups in a few files cost those
  // files only, and the next apply of the file claims its nodes from it.
  std::vector<std::pair<uint64_t, NodeIndex>> named;

  // Outputs of the link phases.
  std::vector<NodeIndex> mounted;  // endpoints made for routers the file mounts
  std::unique_ptr<LinkPhaseRecord> phases[kLinkPhaseCount];

  LinkPhaseRecord& phase(LinkPhase which) {
    auto& record = phases[static_cast<size_t>(which)];
    if (!record) record = std::make_unique<LinkPhaseRecord>();
    return *record;
  }
  LinkPhaseRecord* existing_phase(LinkPhase which) {
    return phases[static_cast<size_t>(which)].get();
  }
};

// What one link phase of one file read, gathered while it runs.
struct LinkReads {
  std::vector<LookupKey> lookups;
  std::vector<NodeIndex> files;
  std::vector<LookupKey> probes;

  void lookup(LookupKey key) { lookups.push_back(key); }
  void file(NodeIndex node) { files.push_back(node); }
};

// The per-file records and the reverse indexes over what they read. Entries name File nodes by
// index; a record lives as long as its File node.
class LinkState {
 public:
  FileLinks* find(NodeIndex file);
  const FileLinks* find(NodeIndex file) const;
  FileLinks& at(NodeIndex file) { return records_[file]; }
  void erase(NodeIndex file);

  // Makes `reads` what the file's phase read. The reverse indexes change only where the reads
  // differ from the phase's previous ones: a file linked again mostly reads what it read before,
  // and a name many files read would cost a walk of all its readers to unregister.
  void replace_reads(NodeIndex file, FileLinks& links, LinkPhase phase, const LinkReads& reads);
  // Drops what the file's phase read (the file's record is going).
  void unregister_reads(NodeIndex file, FileLinks& links, LinkPhase phase);
  void register_import_probes(NodeIndex file, FileLinks& links, std::vector<LookupKey> probes);
  void unregister_import_probes(NodeIndex file, FileLinks& links);

  // Files that looked the key up / read the file / probed the folder.
  void readers_of_lookup(LookupKey key, std::unordered_set<NodeIndex>& out) const;
  // Files that looked the key up and are among `files` (ascending).
  void readers_of_lookup_among(LookupKey key, const std::vector<NodeIndex>& files,
                               std::unordered_set<NodeIndex>& out) const;
  void readers_of_file(NodeIndex file, std::unordered_set<NodeIndex>& out) const;
  void probers_of_folder(LookupKey folder, std::unordered_set<NodeIndex>& out) const;
  // False until a link pass registered a lookup (before a first build's links, say).
  bool has_lookup_readers() const { return !lookup_readers_.empty(); }

  // Work noted by changes since the last link pass.
  std::unordered_set<NodeIndex> dirty;          // own subgraph changed
  std::unordered_set<NodeIndex> relink;         // link output may be stale
  std::unordered_set<NodeIndex> reresolve;      // imports may resolve differently now
  std::unordered_set<LookupKey> stale_lookups;  // names whose nodes changed
  // Names looked up in imported files whose nodes changed, with the file of those nodes.
  std::vector<std::pair<NodeIndex, LookupKey>> stale_imported_lookups;
  bool pending() const {
    return !dirty.empty() || !relink.empty() || !reresolve.empty() || !stale_lookups.empty() ||
           !stale_imported_lookups.empty();
  }

 private:
  using ReverseIndex = std::unordered_map<LookupKey, std::vector<NodeIndex>>;
  static void add_to(ReverseIndex& index, LookupKey key, NodeIndex file);
  static void remove_from(ReverseIndex& index, LookupKey key, NodeIndex file);
  template <class Key>
  static void replace_in(ReverseIndex& index, std::vector<Key>& registered, std::vector<Key> now,
                         NodeIndex file);

  std::unordered_map<NodeIndex, FileLinks> records_;
  ReverseIndex lookup_readers_;
  ReverseIndex file_readers_;  // keyed by the read file's node index
  ReverseIndex probe_readers_;
};

}  // namespace vy
