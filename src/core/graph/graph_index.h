#pragma once
// The workspace's graph as shared by the indexer jobs, the application state and the tool layer:
// the root it was made for and one SemanticGraph behind a reader-writer lock. Copies share the one
// graph.
//
// Writers hold the write lock around a whole change and its link pass (apply_parsed_file,
// remove_file_from_index, the indexer's batches); readers that build records hold the read lock
// around snapshot_graph or their own walk.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/graph/graph_languages.h"
#include "core/graph/graph_records.h"
#include "core/graph/semantic_graph.h"
#include "core/runtime/lock.h"

namespace vy {

// A file's identity on disk: names with one identity are hard links of one file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What the writers that index from the disk share besides the graph. A whole build and each batch
// of the watch hold `turn` from before they read the disk to after they applied what they read, so
// that an earlier reading never lands over a later one. Under the same turn, `identities` keeps
// the identity each indexed file had when it was last read, by file key: a change written through
// one name of a file reaches its other names.
struct IndexWriters {
  std::mutex turn;
  std::map<std::string, FileIdentity, std::less<>> identities;
};

struct GraphIndex {
  std::filesystem::path root;
  std::shared_ptr<RwLock<SemanticGraph>> graph;
  std::shared_ptr<IndexWriters> writers;  // none: no turns are taken and no identities kept
};

// An empty graph for a freshly opened workspace. The root is resolved once to its canonical path
// (a root that is a symbolic link is walked and watched where it leads); a root that cannot be
// resolved is kept as given.
GraphIndex new_graph_index(std::filesystem::path root);

// A copy of every live node and edge, taken under the read lock.
GraphSnapshot snapshot_graph_index(const GraphIndex& index);

// Removes a file (its subgraph, its link output and its File node) and re-links what it affected,
// under the write lock; false when the key has no File node. `relative_path` is the workspace key
// ("/" separators).
bool remove_file_from_index(const GraphIndex& index, std::string_view relative_path,
                            const GraphLanguages& languages);

}  // namespace vy
