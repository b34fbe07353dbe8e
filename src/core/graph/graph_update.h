#pragma once
// Keeping cross-file links equal to those of a fresh build while files change: removals that take
// a file's link output along, and the link pass that re-links exactly the files a change affects.
//
// A change notes work in the graph's LinkState: files whose own subgraph changed (dirty), files
// whose links may be stale (relink), files whose imports may resolve differently (reresolve), and
// names whose nodes changed. link_pending_changes then runs the three link phases, each over the
// files whose inputs to that phase changed:
//   mounts     the dirty and relink files, the files reading a dirty file, and the files that
//              looked up a changed name in the files they import, where they import the file
//              whose nodes changed;
//   relations  those, and the files that looked up a name whose nodes changed anywhere (mounted
//              endpoints included);
//   endpoints  those, and the files whose walks read any of them.
// Inputs of a phase are only what earlier phases made (for any file), so each phase's output
// equals that of a fresh build.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/graph/file_links.h"
#include "core/graph/graph_languages.h"
#include "core/graph/semantic_graph.h"

namespace vy {

// Removes the file's subgraph, its link output and its File node, and notes what it affects. False
// when the key has no File node.
bool remove_file_and_links(SemanticGraph& graph, std::string_view key);
// The same for every file whose key lies below the folder key ("" takes every file), but those in
// `keep`; gives the number removed.
size_t remove_files_below(SemanticGraph& graph, std::string_view folder_key,
                          const std::unordered_set<std::string>& keep = {});

// Makes the links noted since the last pass.
void link_pending_changes(SemanticGraph& graph, const std::filesystem::path& root,
                          const GraphLanguages& languages);

// ---- steps shared with apply_file_subgraph

// Notes a key that joined the graph's files: imports that probed its folder may resolve to it now.
void note_file_added(SemanticGraph& graph, std::string_view key);
// Removes what the file's link phases made (nodes and owned edges) and notes the names of the
// nodes as changed. What the phases read stays registered until the next link pass replaces it or
// the file's record goes. The file's own subgraph stays.
void clear_file_links(SemanticGraph& graph, NodeIndex file, FileLinks& links);
// The lookup keys of a node (endpoint key, model name, function name); none for other kinds.
void add_lookup_keys_of(const NodeKind& kind, std::unordered_set<LookupKey>& keys);
// Notes the names of a parsed symbol of `file` that was added or removed as changed: the keys of
// add_lookup_keys_of, and for functions and components the names looked up in imported files.
void note_symbol_changed(LinkState& state, NodeIndex file, const NodeKind& kind);

}  // namespace vy
