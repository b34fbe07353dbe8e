#include "core/indexer/build.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/fs_context/path_filters.h"
#include "core/fs_context/workspace_walk.h"
#include "core/graph/graph_languages.h"
#include "core/graph/graph_queries.h"
#include "core/indexer/parse_file.h"
#include "core/indexer/workspace_key.h"
#include "core/parsing/registry.h"
#include "core/runtime/channel.h"

namespace fs = std::filesystem;

namespace vy {

namespace {

bool is_schema_path(std::string_view key) {
  auto language = detect_language(fs::path(key));
  return language && is_schema_language(*language);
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

struct Delivery {
  size_t position = 0;
  Result<FileParseOutcome> outcome;
};

// Sends exactly one delivery per spawned job: the job's own, or a failure when the runtime drops
// the job (shutdown) before it runs.
struct DeliverySlot {
  DeliverySlot() = default;
  DeliverySlot(const DeliverySlot&) = delete;
  DeliverySlot& operator=(const DeliverySlot&) = delete;

  Sender<Delivery> sender;
  size_t position = 0;
  bool sent = false;

  void deliver(Result<FileParseOutcome> outcome) {
    sent = true;
    sender.send(Delivery{position, std::move(outcome)});
  }
  ~DeliverySlot() {
    if (!sent) {
      sender.send(Delivery{position,
                           fail(Error("index worker panicked", Error("parse task was dropped")))});
    }
  }
};

struct LostTask {};

// Parses `paths` on the blocking pool with at most `parallelism` files in flight (from the start of
// a parse to the end of its handling) and hands each outcome to `handle`: in completion order, or
// in list order when `ordered` is set. A parse error reaches `handle` as a value.
Status run_parse_pipeline(Runtime& runtime, const fs::path& root,
                          const std::vector<fs::path>& paths, size_t parallelism, bool ordered,
                          std::stop_token stop,
                          const std::function<void(size_t, Result<FileParseOutcome>)>& handle) {
  auto [sender, receiver] = channel<Delivery>();
  size_t next_to_start = 0;
  size_t in_flight = 0;
  auto start_next = [&] {
    auto slot = std::make_shared<DeliverySlot>();  // built in place: a copy would deliver early
    slot->sender = sender;
    slot->position = next_to_start;
    fs::path path = paths[next_to_start];
    ++next_to_start;
    ++in_flight;
    runtime.spawn_blocking([slot, root, path = std::move(path)](std::stop_token) {
      slot->deliver(parse_file_task(root, path));
    });
  };
  while (next_to_start < paths.size() && in_flight < parallelism) start_next();

  std::map<size_t, Result<FileParseOutcome>> waiting;  // ordered mode: finished ahead of their turn
  size_t next_to_handle = 0;
  while (in_flight > 0) {
    std::optional<Delivery> delivery = receiver.recv(stop);
    if (!delivery) return fail("index build cancelled");
    const bool lost =
        !delivery->outcome && delivery->outcome.error().message() == "index worker panicked";
    if (lost) return fail(delivery->outcome.error());
    if (!ordered) {
      handle(delivery->position, std::move(delivery->outcome));
      --in_flight;
    } else {
      waiting.emplace(delivery->position, std::move(delivery->outcome));
      for (auto it = waiting.find(next_to_handle); it != waiting.end();
           it = waiting.find(next_to_handle)) {
        handle(it->first, std::move(it->second));
        waiting.erase(it);
        ++next_to_handle;
        --in_flight;
      }
    }
    while (next_to_start < paths.size() && in_flight < parallelism) start_next();
    if (stop.stop_requested()) return fail("index build cancelled");
  }
  return ok();
}

// Applies one outcome; a file that failed to parse or apply keeps a bare File node (logged).
IndexedFileFlags apply_parsed_or_keep_bare(const GraphIndex& index, const fs::path& path,
                                           const FileParseOutcome& outcome) {
  Result<IndexedFileFlags> flags = apply_parsed_file(index, outcome);
  if (flags) return *flags;
  spdlog::warn("indexing {}: {}", path.string(), flags.error().chain_text());
  (void)apply_parsed_file(index, bare_file_outcome(index.root, path));
  return IndexedFileFlags{};
}

IndexedFileFlags apply_or_keep_bare(const GraphIndex& index, const fs::path& path,
                                    const Result<FileParseOutcome>& outcome) {
  if (outcome) return apply_parsed_or_keep_bare(index, path, *outcome);
  spdlog::warn("indexing {}: {}", path.string(), outcome.error().chain_text());
  (void)apply_parsed_file(index, bare_file_outcome(index.root, path));
  return IndexedFileFlags{};
}

// Trims a parse result kept for the follow-up passes to what applying it reads: the text only feeds
// the TypeScript module summary, so it goes once that summary is known or cannot be needed.
void keep_for_relink(FileParseOutcome& outcome) {
  if (!outcome.parsed || !outcome.language) return;
  const bool typescript =
      *outcome.language == LanguageId::TypeScript || *outcome.language == LanguageId::Tsx;
  if (typescript && !outcome.module_summary) return;
  std::string().swap(outcome.parsed->text);
}

// Drops the File nodes of keys the walk did not find (files deleted while no watch was running).
void drop_unwalked_files(const GraphIndex& index, const std::vector<fs::path>& files) {
  std::unordered_set<std::string> walked;
  walked.reserve(files.size());
  for (const fs::path& file : files) walked.insert(workspace_relative_key(index.root, file));
  auto graph = index.graph->write();
  std::vector<std::string> stale;
  for (const auto& [key, node] : graph->file_index()) {
    if (!walked.contains(key)) stale.push_back(key);
  }
  for (const std::string& key : stale) graph->remove_file_from_graph(key);
}

}  // namespace

bool order_files_for_indexing(std::string_view a, std::string_view b) {
  return order_before(order_key(a), order_key(b));
}

size_t index_parallelism(unsigned available) {
  if (available == 0) return 4;
  return std::clamp<size_t>(available, 2, 4);
}

std::vector<fs::path> list_indexable_files(const fs::path& root) {
  std::vector<fs::path> files;
  walk_workspace_files(
      root, [&](const fs::path& path, bool) { return is_ignored_below_root(root, path); },
      [&](const fs::path& path) {
        if (is_indexable_file(path)) files.push_back(path);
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

Status build_index(Runtime& runtime, const GraphIndex& index, const IndexProgress& on_progress,
                   std::stop_token stop) {
  auto progress = [&](uint64_t done, uint64_t total) {
    if (on_progress) on_progress(done, total);
  };
  const std::vector<fs::path> files = list_indexable_files(index.root);
  const uint64_t total = files.size();
  drop_unwalked_files(index, files);
  progress(0, total);

  const size_t parallelism = index_parallelism(std::thread::hardware_concurrency());
  std::vector<fs::path> endpoint_files;
  std::vector<fs::path> relink_files;
  // The follow-up passes apply the same parse results again: they are kept from the first pass
  // (by workspace path) instead of reading and parsing those files a second and third time.
  std::unordered_map<std::string, FileParseOutcome> kept;
  uint64_t done = 0;
  Status first = run_parse_pipeline(
      runtime, index.root, files, parallelism, /*ordered=*/false, stop,
      [&](size_t position, Result<FileParseOutcome> outcome) {
        const fs::path& path = files[position];
        IndexedFileFlags flags = apply_or_keep_bare(index, path, outcome);
        const bool endpoint = flags.declares_endpoint_or_model;
        const bool relink = flags.has_imports_or_references || is_schema_path(path.native());
        if (endpoint) endpoint_files.push_back(path);
        if (relink) relink_files.push_back(path);
        if ((endpoint || relink) && outcome) {
          keep_for_relink(*outcome);
          kept.insert_or_assign(path.native(), std::move(*outcome));
        }
        ++done;
        progress(done, total);
      });
  if (!first) return first;

  const bool follow_up = !endpoint_files.empty() || !relink_files.empty();
  const uint64_t pending = follow_up && total > 0 ? total - 1 : done;
  progress(pending, total);

  // The follow-up passes apply in list order, as one file after the other would.
  auto reapply = [&](const std::vector<fs::path>& list) -> Status {
    for (const fs::path& path : list) {
      if (stop.stop_requested()) return fail("index build cancelled");
      if (auto it = kept.find(path.native()); it != kept.end()) {
        apply_parsed_or_keep_bare(index, path, it->second);
      } else {
        // A file whose first parse failed: parsed again, as a lone file would be.
        apply_or_keep_bare(index, path, parse_file_task(index.root, path));
      }
      progress(pending, total);
    }
    return ok();
  };
  if (Status second = reapply(endpoint_files); !second) return second;
  std::vector<fs::path> relink_set = collect_reindex_set(index, relink_files);
  {
    // Results no later pass applies are dropped before it runs.
    std::unordered_set<std::string> still_needed;
    for (const fs::path& path : relink_set) still_needed.insert(path.native());
    std::erase_if(kept, [&](const auto& entry) { return !still_needed.contains(entry.first); });
  }
  if (Status third = reapply(relink_set); !third) return third;
  progress(total, total);
  return ok();
}

}  // namespace vy
