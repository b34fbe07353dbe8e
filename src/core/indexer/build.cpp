#include "core/indexer/build.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <thread>
#include <unordered_set>

#include "core/fs_context/path_filters.h"
#include "core/fs_context/workspace_walk.h"
#include "core/graph/graph_queries.h"
#include "core/graph/graph_update.h"
#include "core/indexer/default_languages.h"
#include "core/indexer/parse_pool.h"
#include "core/indexer/workspace_key.h"
#include "core/parsing/registry.h"

namespace fs = std::filesystem;

namespace vy {

namespace {

bool is_schema_path(std::string_view key) {
  const GraphLanguages& languages = default_graph_languages();
  auto language = languages.detect_language(fs::path(key));
  return language && languages.traits(*language).schema;
}

struct OrderKey {
  bool schema = false;
  size_t slashes = 0;
  std::string_view key;
};

OrderKey order_key(std::string_view key) {
  return {is_schema_path(key), static_cast<size_t>(std::count(key.begin(), key.end(), '/')), key};
}

bool order_before(const OrderKey& a, const OrderKey& b) {
  if (a.schema != b.schema) return a.schema;
  if (a.slashes != b.slashes) return a.slashes < b.slashes;
  return a.key < b.key;  // char_traits<char> compares as unsigned char
}

// The walked files as the workers' existence test: import targets are the files the build indexes.
class WalkedFiles final : public FileProbe {
 public:
  explicit WalkedFiles(std::unordered_set<std::string> keys) : keys_(std::move(keys)) {}
  bool is_file(std::string_view key) const override { return keys_.contains(std::string(key)); }
  const std::unordered_set<std::string>& keys() const { return keys_; }

 private:
  std::unordered_set<std::string> keys_;
};

// Drops the files whose keys the walk did not find (deleted while no watch was running).
void drop_unwalked_files(SemanticGraph& graph, const WalkedFiles& walked) {
  std::vector<std::string> stale;
  for (const auto& [key, node] : graph.file_index()) {
    if (!walked.keys().contains(key)) stale.push_back(key);
  }
  for (const std::string& key : stale) remove_file_and_links(graph, key);
}

}  // namespace

bool order_files_for_indexing(std::string_view a, std::string_view b) {
  return order_before(order_key(a), order_key(b));
}

size_t index_parallelism(unsigned available) {
  if (available == 0) return 4;
  return std::clamp<size_t>(available, 2, 4);
}

bool is_folder(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<FileIdentity> root_folder_identity(const fs::path& root) {
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

std::vector<std::string> list_indexable_files(const fs::path& root) {
  std::vector<std::string> files;
  // The walk enters only folders that passed, so below the root a path is ignored by its own name.
  const size_t root_length = root.native().size();
  walk_workspace_files(
      root,
      [&](const fs::path& path, bool) {
        return path.native().size() > root_length && is_ignored_name(path.filename().native());
      },
      [&](const fs::path& path) {
        if (is_indexable_file(path)) files.push_back(path.native());
      });
  return files;
}

std::vector<fs::path> collect_reindex_set(const GraphIndex& index,
                                          const std::vector<fs::path>& paths) {
  std::map<std::string, fs::path> by_key;
  for (const fs::path& path : paths) {
    by_key.insert_or_assign(workspace_relative_key(index.root, path), path);
  }
  std::vector<OrderKey> keys;
  keys.reserve(by_key.size());
  for (const auto& [key, path] : by_key) keys.push_back(order_key(key));
  std::sort(keys.begin(), keys.end(), order_before);

  std::vector<fs::path> ordered;
  ordered.reserve(by_key.size());
  std::unordered_set<std::string> visited;
  auto graph = index.graph->read();
  for (const OrderKey& key : keys) {
    collect_import_closure(std::string(key.key), *graph, by_key, visited, ordered);
  }
  return ordered;
}

GraphSnapshot load_graph_snapshot(const GraphIndex& index) {
  return snapshot_graph_index(index);
}

std::unique_lock<std::mutex> take_index_turn(const GraphIndex& index) {
  if (!index.writers) return {};
  return std::unique_lock(index.writers->turn);
}

Status build_index(Runtime& runtime, const GraphIndex& index, const IndexProgress& on_progress,
                   std::stop_token stop, const IndexOptions& options, BuildPhaseTimes* times) {
  auto progress = [&](uint64_t done, uint64_t total) {
    if (on_progress) on_progress(done, total);
  };
  using Clock = std::chrono::steady_clock;
  Clock::time_point phase_start = Clock::now();
  auto phase_done = [&](std::chrono::nanoseconds BuildPhaseTimes::*phase) {
    Clock::time_point now = Clock::now();
    if (times != nullptr) times->*phase = now - phase_start;
    phase_start = now;
  };
  const GraphLanguages& languages = default_graph_languages();
  // Held to the end: the watch's batches wait, and then apply what changed since the walk.
  std::unique_lock<std::mutex> turn = take_index_turn(index);
  const std::vector<std::string> files = list_indexable_files(index.root);
  const uint64_t total = files.size();
  std::unordered_set<std::string> keys;
  keys.reserve(files.size());
  for (const std::string& file : files) keys.insert(workspace_relative_key(index.root, file));
  const WalkedFiles walked(std::move(keys));
  {
    auto graph = index.graph->write();
    // A walk of a folder that is gone finds nothing: what the graph holds is kept.
    if (!graph->file_index().empty() && !root_folder_identity(index.root)) {
      return fail("workspace folder is gone");
    }
    graph->step_build_epoch();
    drop_unwalked_files(*graph, walked);
  }
  if (index.writers) index.writers->identities.clear();  // every walked file records its own
  // The epoch is even again however the build ends.
  struct EndEpoch {
    const GraphIndex& index;
    ~EndEpoch() { index.graph->write()->step_build_epoch(); }
  } end_epoch{index};
  phase_done(&BuildPhaseTimes::walk);
  progress(0, total);

  uint64_t done = 0;
  bool links_to_make = false;
  ApplyOptions apply_options;
  apply_options.announce_new_files = false;  // every import was resolved against `walked`
  // A GraphQL schema may name its root types in another file than the one declaring them.
  IndexOptions parse_options = options;
  {
    std::vector<std::string> graphql_keys;
    for (const std::string& file : files)
      if (is_graphql_path(file)) graphql_keys.push_back(workspace_relative_key(index.root, file));
    parse_options.graphql_roots = workspace_graphql_roots(index.root, std::move(graphql_keys));
  }
  Status parsed = parse_files(
      runtime, index.root, files, index_parallelism(std::thread::hardware_concurrency()),
      parse_options, &walked, stop, [&](OutcomeBatch& batch) {
        {
          auto graph = index.graph->write();
          for (FileParseOutcome& outcome : batch) {
            if (index.writers && outcome.identity) {
              index.writers->identities.insert_or_assign(outcome.relative_path, *outcome.identity);
            }
            // A parsed outcome names the language its path gives.
            const bool schema = outcome.language ? languages.traits(*outcome.language).schema
                                                 : is_schema_path(outcome.relative_path);
            IndexedFileFlags flags = apply_file_subgraph(*graph, index.root, std::move(outcome),
                                                         languages, apply_options);
            links_to_make = links_to_make || schema || flags.declares_endpoint_or_model ||
                            flags.has_imports_or_references;
          }
        }
        // Called with the lock released: the callback may read the graph.
        for (size_t i = 0; i < batch.size(); ++i) progress(++done, total);
      });
  if (!parsed) return parsed;
  phase_done(&BuildPhaseTimes::parse_and_apply);

  progress(links_to_make && total > 0 ? total - 1 : done, total);
  link_pending_changes(*index.graph->write(), index.root, languages);
  phase_done(&BuildPhaseTimes::link);
  progress(total, total);
  return ok();
}

}  // namespace vy
