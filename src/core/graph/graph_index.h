#pragma once
// The workspace's graph as shared by the indexer jobs, the application state and the tool layer:
// the root it was made for and one SemanticGraph behind a reader-writer lock. Copies share the one
// graph.
//
// Writers hold the write lock around a whole file's change (apply_parsed_file,
// remove_file_from_index); readers that build records hold the read lock around snapshot_graph or
// their own walk.

#include <filesystem>
#include <memory>
#include <string_view>

#include "core/graph/graph_records.h"
#include "core/graph/semantic_graph.h"
#include "core/runtime/lock.h"

namespace vy {

struct GraphIndex {
  std::filesystem::path root;
  std::shared_ptr<RwLock<SemanticGraph>> graph;
};

// An empty graph for a freshly opened workspace.
GraphIndex new_graph_index(std::filesystem::path root);

// A copy of every live node and edge, taken under the read lock.
GraphSnapshot snapshot_graph_index(const GraphIndex& index);

// Removes a file (its children and its File node) under the write lock; false when the key has no
// File node. `relative_path` is the workspace key ("/" separators).
bool remove_file_from_index(const GraphIndex& index, std::string_view relative_path);

}  // namespace vy
