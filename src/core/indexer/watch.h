#pragma once
// Keeping a built index current from file-system events: an inotify watch of the workspace feeds
// an unbounded channel; a loop on the runtime gathers the events per path until a path has had
// none for a pause (25 ms), so that a burst of writes is handled once, after its last write; the
// paths due together are one batch: the loop parses the changed files off the lock, applies the
// batch and re-links what it affects under one write lock, and reports everything that changed in
// the graph. Once the events are handled the graph equals what a fresh build of the same files
// gives.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/graph/graph_index.h"
#include "core/graph/graph_queries.h"
#include "core/indexer/inotify_watcher.h"
#include "core/indexer/parse_file.h"
#include "core/runtime/channel.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task.h"
#include "core/support/result.h"

namespace vy {

enum class FileChangeKind : uint8_t { Created = 0, Modified = 1, Removed = 2 };

struct FileChangeEvent {
  std::filesystem::path path;  // absolute, as the watcher reported it
  FileChangeKind kind = FileChangeKind::Modified;
  // The watcher lost events (kernel queue overflow), or the root folder is there again: the whole
  // workspace is re-read instead of a path.
  bool rescan = false;
  // The root folder was deleted or moved away (`path` is the root).
  bool root_gone = false;
};

// (path, kind, delta): every node and edge of the graph the batch changed. A batch of one path
// reports that path and its last event's kind, a larger one (and a re-read of everything) the root
// and Modified. The root folder gone is the root and Removed, with no change (the graph is kept as
// it was); the root folder there again, once it is indexed, the root and Created. Called on the
// loop's thread, which waits for it.
using GraphChangeCallback = std::function<void(std::filesystem::path, FileChangeKind, GraphDelta)>;

// The running watch: dropping it stops the watcher, which closes the channel; the loop then applies
// what is still queued and ends by itself (it is never aborted).
class WorkspaceWatch {
 public:
  WorkspaceWatch() = default;
  WorkspaceWatch(std::unique_ptr<InotifyWatcher> watcher, TaskHandle loop)
      : watcher_(std::move(watcher)), loop_(std::move(loop)) {}
  WorkspaceWatch(WorkspaceWatch&&) noexcept = default;
  WorkspaceWatch& operator=(WorkspaceWatch&&) noexcept = default;

  // The loop task, for callers that want to wait for it after dropping the watcher.
  const TaskHandle& loop() const { return loop_; }
  // Stops the watcher now (the same as dropping the watch).
  void stop() { watcher_.reset(); }

 private:
  std::unique_ptr<InotifyWatcher> watcher_;
  TaskHandle loop_;
};

struct WatchLoopOptions {
  // A path is handled once it has had no event for this long...
  std::chrono::milliseconds pause{25};
  // ...or once it has waited this long: a file written without such a pause is read meanwhile too.
  std::chrono::milliseconds longest_wait{1000};
  IndexOptions index;
};

// A watch whose folders are registered and whose events queue, with no loop yet: registering
// walks every folder, which may run beside other work; what queued is handled once the loop runs.
struct RegisteredWatch {
  std::unique_ptr<InotifyWatcher> watcher;
  Receiver<FileChangeEvent> events;
};

// Watches the index's root. Errors: "failed to create file watcher" / "failed to watch workspace
// root", each with the watcher's reason as cause.
Result<RegisteredWatch> register_workspace_watch(const GraphIndex& index);

// Spawns the loop over a registered watch on `runtime`. Never waits.
WorkspaceWatch start_watch_loop(Runtime& runtime, const GraphIndex& index,
                                RegisteredWatch registered,
                                std::shared_ptr<const GraphChangeCallback> on_change,
                                WatchLoopOptions options = {});

// register_workspace_watch, then start_watch_loop.
Result<WorkspaceWatch> start_workspace_watch(Runtime& runtime, const GraphIndex& index,
                                             std::shared_ptr<const GraphChangeCallback> on_change,
                                             WatchLoopOptions options = {});

// The watcher's callback: one FileChangeEvent per path of a create, modify or remove event;
// watcher errors are dropped, as are paths once the loop is gone.
void forward_watch_event(const Sender<FileChangeEvent>& sender, Result<WatcherEvent> event);

// The loop body: runs until the channel is closed and drained (or stop is requested); once the
// channel is closed, the paths still waiting are handled at once. A batch is applied only while the
// root's path names the folder the graph was read from (links followed). While no folder is there,
// nothing is applied: what waited is dropped, and the whole workspace is read again once a folder
// is at the path (as the watcher reports, or as the loop finds looking at the path); another
// folder at the path is read whole at once.
void run_index_watch_loop(Runtime& runtime, Receiver<FileChangeEvent> receiver, GraphIndex index,
                          std::shared_ptr<const GraphChangeCallback> on_change,
                          WatchLoopOptions options, std::stop_token stop);

// The hash of the text the watch loop last indexed for each file key, so that an event announcing
// what the loop has already read costs a read instead of a parse: a file written again with what
// it held (a save of an unchanged buffer, a checkout that rewrites it).
class IndexedTexts final : public IndexedTextRecord {
 public:
  bool knows(const std::string& key) const { return hashes_.contains(key); }
  // Whether the key's file was last indexed from a text with this hash.
  bool holds(const std::string& key, uint64_t hash) const override;
  void remember(std::string key, uint64_t hash) { hashes_.insert_or_assign(std::move(key), hash); }
  // What a removal takes from the graph: with `file` the key's own file, with `below` the files
  // below the key but those in `keep`.
  void forget(const std::string& key, bool file, bool below,
              const std::unordered_set<std::string>& keep = {});
  void clear() { hashes_.clear(); }
  // Drops the record when the graph's build epoch moved since the last call; false while a whole
  // build runs (the record must not be used or added to then).
  bool follows(uint64_t build_epoch);

 private:
  std::map<std::string, uint64_t, std::less<>> hashes_;
  uint64_t build_epoch_ = 0;
};

// Brings the graph in line with what the paths hold on disk now, as one batch: a file (anything
// but a folder or a symbolic link) is indexed again, and so are its other names in the workspace
// when it has several (hard links), a folder's files are indexed, a path that is gone (or a link)
// leaves the graph with every file below it; then the files the change affects are re-linked. A
// path below a folder of the batch is that folder's walk's. Holds the index's turn throughout: a
// build that runs meanwhile ends first. Parsing runs on up to four
// jobs, off the lock. With `texts`, a file whose text is the one it was last indexed from is left
// as it is, and `texts` follows what the batch indexed. Gives every change to the graph.
GraphDelta apply_path_changes(Runtime& runtime, const GraphIndex& index,
                              const std::vector<std::filesystem::path>& paths,
                              const IndexOptions& options = {}, IndexedTexts* texts = nullptr);

// apply_path_changes of one saved file.
void reindex_changed_file(Runtime& runtime, const GraphIndex& index,
                          const std::filesystem::path& path, const IndexOptions& options = {});

// Removes the path's File node, subgraph and links, and re-links what it affected. Never fails.
void remove_indexed_file(const GraphIndex& index, const std::filesystem::path& path);

}  // namespace vy
