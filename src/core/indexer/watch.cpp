#include "core/indexer/watch.h"

#include <sys/stat.h>

#include <string>
#include <unordered_set>

#include "core/fs_context/path_filters.h"
#include "core/fs_context/workspace_walk.h"
#include "core/indexer/build.h"
#include "core/indexer/parse_file.h"
#include "core/indexer/workspace_key.h"
#include "core/parsing/registry.h"
#include "core/runtime/sleep.h"

namespace fs = std::filesystem;

namespace vy {

namespace {

enum class PathState { RegularFile, Folder, Other, Missing };

// lstat: a symbolic link is never followed, as the build's walk does not follow one.
PathState path_state(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return PathState::Missing;
  if (S_ISREG(info.st_mode)) return PathState::RegularFile;
  if (S_ISDIR(info.st_mode)) return PathState::Folder;
  return PathState::Other;
}

GraphSnapshot file_snapshot(const GraphIndex& index, const std::string& key) {
  auto graph = index.graph->read();
  auto snapshot = file_nodes_snapshot(*graph, key);
  return snapshot ? std::move(*snapshot) : GraphSnapshot{};
}

// Adds the nodes (once each) and edges of `more` to `into`.
void merge_snapshot(GraphSnapshot& into, GraphSnapshot more, std::unordered_set<NodeIndex>& seen) {
  for (GraphNode& node : more.nodes) {
    if (seen.insert(node.id).second) into.nodes.push_back(std::move(node));
  }
  into.edges.insert(into.edges.end(), more.edges.begin(), more.edges.end());
}

// A folder that is gone takes every file below it along (rm -r reports the files, a move away
// does not). Gives the merged before-snapshot of what was removed.
GraphSnapshot remove_files_below(const GraphIndex& index, const std::string& key,
                                 GraphSnapshot before) {
  const std::string prefix = key.empty() ? std::string() : key + "/";
  std::vector<std::string> below;
  {
    auto graph = index.graph->read();
    for (const auto& [file, node] : graph->file_index()) {
      if (file.starts_with(prefix) && file.size() > prefix.size()) below.push_back(file);
    }
  }
  if (below.empty()) return before;
  std::unordered_set<NodeIndex> seen;
  for (const GraphNode& node : before.nodes) seen.insert(node.id);
  for (const std::string& file : below) merge_snapshot(before, file_snapshot(index, file), seen);
  auto graph = index.graph->write();
  for (const std::string& file : below) graph->remove_file_from_graph(file);
  return before;
}

void handle_rescan(Runtime& runtime, const GraphIndex& index, const GraphChangeCallback& on_change,
                   std::stop_token stop) {
  // Lost events can hide any change, so the delta covers the whole graph; overflows are rare.
  GraphSnapshot before = load_graph_snapshot(index);
  if (!build_index(runtime, index, {}, stop)) return;
  on_change(index.root, FileChangeKind::Modified,
            diff_graph_snapshots(before, load_graph_snapshot(index)));
}

}  // namespace

void forward_watch_event(const Sender<FileChangeEvent>& sender, Result<WatcherEvent> event) {
  if (!event) return;
  if (event->kind == WatcherEventKind::Overflow) {
    sender.send(FileChangeEvent{{}, FileChangeKind::Modified, true});
    return;
  }
  FileChangeKind kind = event->kind == WatcherEventKind::Created    ? FileChangeKind::Created
                        : event->kind == WatcherEventKind::Modified ? FileChangeKind::Modified
                                                                    : FileChangeKind::Removed;
  for (fs::path& path : event->paths) sender.send(FileChangeEvent{std::move(path), kind, false});
}

Result<WorkspaceWatch> start_workspace_watch(Runtime& runtime, const GraphIndex& index,
                                             std::shared_ptr<const GraphChangeCallback> on_change,
                                             WatchLoopOptions options) {
  auto [sender, receiver] = channel<FileChangeEvent>();
  const fs::path root = index.root;
  auto watcher = InotifyWatcher::create(
      [sender = std::move(sender)](Result<WatcherEvent> event) {
        forward_watch_event(sender, std::move(event));
      },
      [root](const fs::path& folder) { return is_ignored_below_root(root, folder); });
  if (!watcher) return fail(Error("failed to create file watcher", watcher.error()));
  if (Status watched = (*watcher)->watch_recursive(root); !watched) {
    return fail(Error("failed to watch workspace root", watched.error()));
  }
  auto receiver_box = std::make_shared<Receiver<FileChangeEvent>>(std::move(receiver));
  TaskHandle loop = runtime.spawn(
      "indexer::watch_loop", [&runtime, receiver_box, index, on_change = std::move(on_change),
                              options](std::stop_token stop) mutable {
        run_index_watch_loop(runtime, std::move(*receiver_box), std::move(index),
                             std::move(on_change), options, stop);
      });
  return WorkspaceWatch(std::move(*watcher), std::move(loop));
}

void run_index_watch_loop(Runtime& runtime, Receiver<FileChangeEvent> receiver, GraphIndex index,
                          std::shared_ptr<const GraphChangeCallback> on_change,
                          WatchLoopOptions options, std::stop_token stop) {
  for (;;) {
    std::optional<FileChangeEvent> event = receiver.recv(stop);
    if (!event) break;
    if (event->rescan) {
      handle_rescan(runtime, index, *on_change, stop);
      sleep_for(options.pause, stop);
      continue;
    }
    if (is_ignored_below_root(index.root, event->path)) continue;

    const std::string key = workspace_relative_key(index.root, event->path);
    GraphSnapshot before = file_snapshot(index, key);
    GraphSnapshot after;
    const PathState state = path_state(event->path);
    bool report = true;
    if (event->kind != FileChangeKind::Removed && state == PathState::RegularFile) {
      if (reindex_changed_file(index, event->path)) {
        after = file_snapshot(index, key);
      } else {
        report = false;  // the file keeps its previous subgraph
      }
    } else {
      remove_indexed_file(index, event->path);
      // A key with no File node may have been a folder: its files go too. (A file's own key is
      // never a folder's, which keeps rm -r of many files from scanning the index per file.)
      if (state == PathState::Missing && before.nodes.empty()) {
        before = remove_files_below(index, key, std::move(before));
      }
    }
    if (report) (*on_change)(event->path, event->kind, diff_graph_snapshots(before, after));
    if (!sleep_for(options.pause, stop)) break;
  }
  // Release the graph and the callback before the task ends.
  on_change.reset();
  index = GraphIndex{};
}

Status reindex_changed_file(const GraphIndex& index, const fs::path& path) {
  Result<IndexedFileFlags> flags = index_one_file(index, path);
  if (!flags) return fail(flags.error());
  if (flags->declares_endpoint_or_model) return reindex_other_language_files(index, path);
  return ok();
}

Status reindex_other_language_files(const GraphIndex& index, const fs::path& changed_path) {
  for (const fs::path& path : list_language_files(index.root)) {
    if (path == changed_path) continue;
    if (Result<IndexedFileFlags> flags = index_one_file(index, path); !flags) {
      return fail(flags.error());
    }
  }
  return ok();
}

std::vector<fs::path> list_language_files(const fs::path& root) {
  std::vector<fs::path> files;
  walk_workspace_files(
      root, [&](const fs::path& path, bool) { return is_ignored_below_root(root, path); },
      [&](const fs::path& path) {
        if (detect_language(path)) files.push_back(path);
      });
  return files;
}

void remove_indexed_file(const GraphIndex& index, const fs::path& path) {
  remove_file_from_index(index, workspace_relative_key(index.root, path));
}

}  // namespace vy
