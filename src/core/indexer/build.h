#pragma once
// The full index build of a workspace: walk, parallel parsing on a few long-lived jobs (imports
// resolved there against the walked file list), each batch of parsed files applied under one write
// lock, then one link pass with every file present.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph/graph_index.h"
#include "core/graph/graph_records.h"
#include "core/indexer/parse_file.h"
#include "core/runtime/runtime.h"
#include "core/support/result.h"

namespace vy {

// (done, total); called on the build's own thread.
using IndexProgress = std::function<void(uint64_t done, uint64_t total)>;

// True when workspace key `a` sorts strictly before `b`: schema files (Proto, GraphQL, OpenAPI)
// first, then fewer "/" separators, then bytewise (a proper prefix first). A total order.
bool order_files_for_indexing(std::string_view a, std::string_view b);

// Parse tasks in flight for `available` logical processors: clamped to 2..4; 0 (unknown) gives 4.
size_t index_parallelism(unsigned available);

// Whether lstat finds a folder at the path: a symbolic link, even to a folder, is not one.
bool is_folder(const std::filesystem::path& path);

// The identity of the folder a workspace root's path names now, a symbolic link at the path
// followed (a root that is a link is walked where it leads); none when no folder is there.
std::optional<FileIdentity> root_folder_identity(const std::filesystem::path& root);

// Every file below the root that is neither a folder nor a symbolic link and passes
// is_indexable_file, in walk order. Folders with an ignored name below the root are not entered
// (the root's own path may contain such names). Native path texts: a list of std::filesystem::path
// keeps every path's components as paths of their own, several times the text.
std::vector<std::string> list_indexable_files(const std::filesystem::path& root);

// The same files, de-duplicated by workspace key (a later path replaces an earlier one) and ordered
// so that every file follows the batch members it imports. Takes the read lock for the pass.
std::vector<std::filesystem::path> collect_reindex_set(
    const GraphIndex& index, const std::vector<std::filesystem::path>& paths);

// A copy of the whole graph, under the read lock.
GraphSnapshot load_graph_snapshot(const GraphIndex& index);

// The index's writer turn (IndexWriters), held until the lock goes; an empty lock for an index
// without writers.
std::unique_lock<std::mutex> take_index_turn(const GraphIndex& index);

// Where a build spent its time, for benchmarks and diagnostics.
struct BuildPhaseTimes {
  std::chrono::nanoseconds walk{0};
  std::chrono::nanoseconds parse_and_apply{0};  // parsing, and applying each file's own subgraph
  std::chrono::nanoseconds link{0};             // the link pass
};

// Builds (or, on an existing graph, rebuilds) the index over its root, holding the index's turn
// from before the walk to the end (a watch's batches wait, then bring in what changed meanwhile).
// File keys that the walk no longer finds are dropped first. A file that cannot be stat'ed, read
// or parsed, or whose parse outlasts its budget, is logged and kept as a bare File node; the build
// goes on. Progress, on the build's thread and inside its turn: (0, total) after the walk, (done,
// total) after each applied file, (pending, total) before the link pass (pending = total - 1 when
// any file has links to make), (total, total) at the end. Fails when stop is requested ("index
// build cancelled"), when a parse job is lost to a runtime shutdown ("index worker panicked"), and
// when the root is no longer a folder while the graph holds files ("workspace folder is gone":
// the graph is kept as it is).
Status build_index(Runtime& runtime, const GraphIndex& index, const IndexProgress& on_progress = {},
                   std::stop_token stop = {}, const IndexOptions& options = {},
                   BuildPhaseTimes* times = nullptr);

}  // namespace vy
