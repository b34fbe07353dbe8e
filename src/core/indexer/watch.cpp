#include "core/indexer/watch.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <thread>
#include <unordered_set>

#include "core/fs_context/path_filters.h"
#include "core/fs_context/workspace_walk.h"
#include "core/graph/graph_update.h"
#include "core/indexer/build.h"
#include "core/indexer/default_languages.h"
#include "core/indexer/parse_pool.h"
#include "core/indexer/pending_paths.h"
#include "core/indexer/workspace_key.h"
#include "core/parsing/registry.h"

namespace fs = std::filesystem;

namespace vy {

namespace {

enum class PathState { File, Folder, Link, Missing };

// How often the path of a workspace that went is looked at, until a folder is there again.
constexpr std::chrono::milliseconds kGoneRootLook{100};

// lstat: a symbolic link is never followed, as the build's walk does not follow one. Anything else
// that is not a folder (a FIFO, a socket, a device) is a file, as the walk lists it.
PathState path_state(const fs::path& path, struct stat& info) {
  if (::lstat(path.c_str(), &info) != 0) return PathState::Missing;
  if (S_ISDIR(info.st_mode)) return PathState::Folder;
  if (S_ISLNK(info.st_mode)) return PathState::Link;
  return PathState::File;
}

// A path opened for reading without following a final symbolic link: one lookup of the path tells
// what it is and gives the file to read.
struct OpenedPath {
  PathState state = PathState::Missing;
  UniqueFd fd;  // a file's
  struct stat info {};
};

OpenedPath open_path(const fs::path& path) {
  OpenedPath opened;
  opened.fd =
      UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (!opened.fd) {
    // A file that cannot be opened is still a file: its parse tells why.
    opened.state = errno == ELOOP ? PathState::Link : path_state(path, opened.info);
    return opened;
  }
  if (::fstat(opened.fd.get(), &opened.info) != 0) {
    opened.fd.reset();
    opened.state = path_state(path, opened.info);
    return opened;
  }
  opened.state = S_ISDIR(opened.info.st_mode) ? PathState::Folder : PathState::File;
  if (opened.state == PathState::Folder) opened.fd.reset();
  return opened;
}

// The indexable files below a folder of the workspace, ignored folders below the root left out.
void add_files_below(const fs::path& root, const fs::path& folder, std::vector<fs::path>& out) {
  walk_workspace_files(
      folder, [&](const fs::path& path, bool) { return is_ignored_below_root(root, path); },
      [&](const fs::path& path) {
        if (is_indexable_file(path)) out.push_back(path);
      });
}

// `opened`, when it holds a descriptor, is the one file's.
std::vector<FileParseOutcome> parse_changed_files(Runtime& runtime, const fs::path& root,
                                                  const std::vector<fs::path>& files,
                                                  const IndexOptions& options,
                                                  const OpenedPath& opened) {
  std::vector<FileParseOutcome> outcomes;
  outcomes.reserve(files.size());
  if (files.size() == 1) {
    outcomes.push_back(outcome_or_bare(
        root, files[0],
        opened.fd ? parse_opened_file_task(root, files[0], opened.fd, opened.info, options)
                  : parse_file_task(root, files[0], options)));
    return outcomes;
  }
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const fs::path& file : files) names.push_back(file.native());
  Status parsed =
      parse_files(runtime, root, names, index_parallelism(std::thread::hardware_concurrency()),
                  options, nullptr, {}, [&](OutcomeBatch& batch) {
                    for (FileParseOutcome& outcome : batch) outcomes.push_back(std::move(outcome));
                  });
  if (!parsed) {
    // The runtime is shutting down; what was parsed is still applied.
    spdlog::warn("re-indexing: {}", parsed.error().chain_text());
  }
  return outcomes;
}

// The other names in the workspace of the files of the batch that have more than one: a write
// through one name changes them all, and the watcher tells only the name written. Found among the
// identities the indexed files had when last read, each checked on disk.
void add_other_names(const GraphIndex& index, const std::vector<FileIdentity>& linked,
                     std::vector<fs::path>& files) {
  if (linked.empty() || !index.writers) return;
  for (const auto& [key, identity] : index.writers->identities) {
    if (std::find(linked.begin(), linked.end(), identity) == linked.end()) continue;
    fs::path path = index.root / key;
    struct stat info {};
    if (path_state(path, info) != PathState::File) continue;
    if (FileIdentity{info.st_dev, info.st_ino} == identity) files.push_back(std::move(path));
  }
}

// The folder keys a batch removes files below.
template <typename Removals>
std::vector<std::string_view> removals_below(const Removals& removals) {
  std::vector<std::string_view> keys;
  for (const auto& removal : removals)
    if (removal.below) keys.push_back(removal.key);
  return keys;
}

// A GraphQL file changed, came or went: the root types the workspace's schema files name together
// may be others, so every GraphQL file is read again with them. Adds the GraphQL files the graph
// holds that are still there to `files` and gives the roots; none when the batch touches no
// GraphQL file.
std::shared_ptr<const GraphQlRootFacts> add_graphql_files(
    const GraphIndex& index, const std::vector<fs::path>& paths,
    const std::vector<std::string_view>& below, std::vector<fs::path>& files) {
  std::vector<std::string> known;
  {
    auto graph = index.graph->read();
    for (const auto& [key, node] : graph->file_index())
      if (is_graphql_path(key)) known.push_back(key);
  }
  const auto graphql = [](const fs::path& path) { return is_graphql_path(path); };
  bool touched = std::any_of(paths.begin(), paths.end(), graphql) ||
                 std::any_of(files.begin(), files.end(), graphql);
  for (size_t i = 0; !touched && i < below.size(); ++i) {
    const std::string prefix = below[i].empty() ? std::string() : std::string(below[i]) + '/';
    touched = std::any_of(known.begin(), known.end(),
                          [&](const std::string& key) { return key.starts_with(prefix); });
  }
  if (!touched) return nullptr;
  std::unordered_set<std::string> keys;
  for (const fs::path& file : files)
    if (is_graphql_path(file)) keys.insert(workspace_relative_key(index.root, file));
  for (const std::string& key : known) {
    struct stat info {};
    if (keys.contains(key) || path_state(index.root / key, info) != PathState::File) continue;
    keys.insert(key);
    files.push_back(index.root / key);
  }
  return workspace_graphql_roots(index.root, std::vector<std::string>(keys.begin(), keys.end()));
}

// The identities follow what the batch read and removed.
void record_identities(IndexWriters& writers, const std::vector<FileParseOutcome>& outcomes) {
  for (const FileParseOutcome& outcome : outcomes) {
    if (outcome.identity) {
      writers.identities.insert_or_assign(outcome.relative_path, *outcome.identity);
    } else if (auto it = writers.identities.find(outcome.relative_path);
               it != writers.identities.end()) {
      writers.identities.erase(it);
    }
  }
}

void forget_identities(IndexWriters& writers, const std::string& key, bool file, bool below,
                       const std::unordered_set<std::string>& keep) {
  auto& identities = writers.identities;
  if (file) {
    if (auto it = identities.find(key); it != identities.end()) identities.erase(it);
  }
  if (!below) return;
  const std::string prefix = key.empty() ? key : key + '/';
  for (auto it = identities.lower_bound(prefix);
       it != identities.end() && it->first.starts_with(prefix);) {
    it = keep.contains(it->first) ? std::next(it) : identities.erase(it);
  }
}

// False when the build did not end (stopped, or the root went again).
bool handle_rescan(Runtime& runtime, const GraphIndex& index, const GraphChangeCallback& on_change,
                   const IndexOptions& options, std::stop_token stop, FileChangeKind kind) {
  // Lost events can hide any change, so the delta covers the whole graph; overflows are rare.
  GraphSnapshot before = load_graph_snapshot(index);
  if (!build_index(runtime, index, {}, stop, options)) return false;
  on_change(index.root, kind, diff_graph_snapshots(before, load_graph_snapshot(index)));
  return true;
}

}  // namespace

bool IndexedTexts::holds(const std::string& key, uint64_t hash) const {
  auto it = hashes_.find(key);
  return it != hashes_.end() && it->second == hash;
}

bool IndexedTexts::follows(uint64_t build_epoch) {
  if (build_epoch != build_epoch_) {
    hashes_.clear();
    build_epoch_ = build_epoch;
  }
  return build_epoch % 2 == 0;
}

void IndexedTexts::forget(const std::string& key, bool file, bool below,
                          const std::unordered_set<std::string>& keep) {
  if (file) hashes_.erase(key);
  if (!below) return;
  const std::string prefix = key.empty() ? key : key + '/';
  for (auto it = hashes_.lower_bound(prefix);
       it != hashes_.end() && it->first.starts_with(prefix);) {
    it = keep.contains(it->first) ? std::next(it) : hashes_.erase(it);
  }
}

GraphDelta apply_path_changes(Runtime& runtime, const GraphIndex& index,
                              const std::vector<fs::path>& paths, const IndexOptions& options,
                              IndexedTexts* texts) {
  const fs::path& root = index.root;
  // From before the paths are looked at to after the batch is applied: a build that starts
  // meanwhile waits, and one that runs now ends first (what it read is older than what we read).
  std::unique_lock<std::mutex> turn = take_index_turn(index);
  struct Removal {
    std::string key;
    bool file = true;   // the key's own File node
    bool below = true;  // the files below the key, but those in `keep`
    std::unordered_set<std::string> keep;
  };
  // A saved file, the common batch, is looked up once.
  OpenedPath opened;
  std::vector<PathState> states;
  states.reserve(paths.size());
  std::unordered_set<std::string_view> folders;
  std::vector<FileIdentity> linked;  // of the files of the batch with more than one name
  for (const fs::path& path : paths) {
    struct stat info {};
    if (paths.size() == 1) {
      opened = open_path(path);
      states.push_back(opened.state);
      info = opened.info;
    } else {
      states.push_back(path_state(path, info));
    }
    if (states.back() == PathState::Folder) folders.insert(path.native());
    if (states.back() == PathState::File && info.st_nlink > 1) {
      linked.push_back({info.st_dev, info.st_ino});
    }
  }
  // A folder that appears with its contents reports every entry below it too: walking each nested
  // folder again would cost the files times the depth.
  auto below_batch_folder = [&](const fs::path& path) {
    std::string_view at = path.native();
    for (size_t slash = at.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = at.rfind('/', slash - 1)) {
      if (folders.contains(at.substr(0, slash))) return true;
    }
    return false;
  };
  std::vector<Removal> removals;
  std::vector<fs::path> files;
  for (size_t i = 0; i < paths.size(); ++i) {
    const fs::path& path = paths[i];
    if (!folders.empty() && below_batch_folder(path)) continue;
    std::string key = workspace_relative_key(root, path);
    switch (states[i]) {
      case PathState::Folder: {
        // A folder created, moved in or back (or a file replaced by one): its files are indexed,
        // and files the graph knows below it that are no longer there leave.
        const size_t first = files.size();
        add_files_below(root, path, files);
        Removal removal{std::move(key), true, true, {}};
        for (size_t f = first; f < files.size(); ++f)
          removal.keep.insert(workspace_relative_key(root, files[f]));
        removals.push_back(std::move(removal));
        break;
      }
      case PathState::File:
        removals.push_back({std::move(key), false, true, {}});
        files.push_back(path);
        break;
      case PathState::Link:
      case PathState::Missing:
        // Gone, or moved away with everything below it.
        removals.push_back({std::move(key), true, true, {}});
        break;
    }
  }
  add_other_names(index, linked, files);
  const std::shared_ptr<const GraphQlRootFacts> graphql_roots =
      add_graphql_files(index, paths, removals_below(removals), files);
  if (graphql_roots && texts != nullptr) {
    // Read again whatever text they hold: their roots may be others now.
    for (const fs::path& file : files)
      if (is_graphql_path(file)) texts->forget(workspace_relative_key(root, file), true, false);
  }
  {
    // One path may have come as a file and inside a folder that came too, or as another's name.
    std::unordered_set<std::string> seen;
    std::erase_if(files, [&](const fs::path& file) { return !seen.insert(file.native()).second; });
  }
  uint64_t epoch_at_start = 0;
  if (texts != nullptr) {
    // A whole build since the record was made wrote what the record does not know, and one that is
    // running may apply texts read before ours: the record is dropped, and not used while it runs.
    epoch_at_start = index.graph->read()->build_epoch();
    if (!texts->follows(epoch_at_start)) texts = nullptr;
  }
  IndexOptions parse_options = options;
  if (graphql_roots) parse_options.graphql_roots = graphql_roots;
  parse_options.hash_text = texts != nullptr;
  parse_options.indexed = texts;
  std::vector<FileParseOutcome> outcomes =
      parse_changed_files(runtime, root, files, parse_options, opened);
  if (index.writers) {
    for (const Removal& removal : removals) {
      forget_identities(*index.writers, removal.key, removal.file, removal.below, removal.keep);
    }
    record_identities(*index.writers, outcomes);
  }
  // A file the graph holds as it is now is left alone (its removal above takes only what lies
  // below it, which a file has nothing of).
  std::erase_if(outcomes, [](const FileParseOutcome& outcome) { return outcome.unchanged; });
  if (texts != nullptr) {
    for (const Removal& removal : removals)
      texts->forget(removal.key, removal.file, removal.below, removal.keep);
    for (const FileParseOutcome& outcome : outcomes) {
      if (outcome.text_hash) {
        texts->remember(outcome.relative_path, *outcome.text_hash);
      } else {
        texts->forget(outcome.relative_path, true, false);
      }
    }
  }

  const GraphLanguages& languages = default_graph_languages();
  auto graph = index.graph->write();
  if (texts != nullptr && graph->build_epoch() != epoch_at_start) texts->clear();
  graph->begin_journal();
  for (const Removal& removal : removals) {
    // A key the graph holds as a file has no files below it: a path is a file or a folder, and a
    // batch that finds one where the other was removes what the other held.
    const bool known_file = !removal.file && graph->file_node(removal.key).has_value();
    if (removal.below && !known_file) remove_files_below(*graph, removal.key, removal.keep);
    if (removal.file) remove_file_and_links(*graph, removal.key);
  }
  for (FileParseOutcome& outcome : outcomes) {
    apply_file_subgraph(*graph, root, std::move(outcome), languages);
  }
  link_pending_changes(*graph, root, languages);
  return graph->end_journal();
}

void reindex_changed_file(Runtime& runtime, const GraphIndex& index, const fs::path& path,
                          const IndexOptions& options) {
  apply_path_changes(runtime, index, {path}, options);
}

void remove_indexed_file(const GraphIndex& index, const fs::path& path) {
  remove_file_from_index(index, workspace_relative_key(index.root, path),
                         default_graph_languages());
}

void forward_watch_event(const Sender<FileChangeEvent>& sender, Result<WatcherEvent> event) {
  if (!event) return;
  if (event->kind == WatcherEventKind::Overflow) {
    sender.send(FileChangeEvent{{}, FileChangeKind::Modified, true});
    return;
  }
  if (event->kind == WatcherEventKind::RootGone || event->kind == WatcherEventKind::RootBack) {
    const bool gone = event->kind == WatcherEventKind::RootGone;
    for (fs::path& path : event->paths) {
      sender.send(FileChangeEvent{
          std::move(path), gone ? FileChangeKind::Removed : FileChangeKind::Created, !gone, gone});
    }
    return;
  }
  FileChangeKind kind = event->kind == WatcherEventKind::Created    ? FileChangeKind::Created
                        : event->kind == WatcherEventKind::Modified ? FileChangeKind::Modified
                                                                    : FileChangeKind::Removed;
  for (fs::path& path : event->paths) sender.send(FileChangeEvent{std::move(path), kind, false});
}

Result<RegisteredWatch> register_workspace_watch(const GraphIndex& index) {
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
  return RegisteredWatch{std::move(*watcher), std::move(receiver)};
}

WorkspaceWatch start_watch_loop(Runtime& runtime, const GraphIndex& index,
                                RegisteredWatch registered,
                                std::shared_ptr<const GraphChangeCallback> on_change,
                                WatchLoopOptions options) {
  auto receiver_box = std::make_shared<Receiver<FileChangeEvent>>(std::move(registered.events));
  TaskHandle loop = runtime.spawn(
      "indexer::watch_loop", [&runtime, receiver_box, index, on_change = std::move(on_change),
                              options](std::stop_token stop) mutable {
        run_index_watch_loop(runtime, std::move(*receiver_box), std::move(index),
                             std::move(on_change), options, stop);
      });
  return WorkspaceWatch(std::move(registered.watcher), std::move(loop));
}

Result<WorkspaceWatch> start_workspace_watch(Runtime& runtime, const GraphIndex& index,
                                             std::shared_ptr<const GraphChangeCallback> on_change,
                                             WatchLoopOptions options) {
  auto registered = register_workspace_watch(index);
  if (!registered) return fail(registered.error());
  return start_watch_loop(runtime, index, std::move(*registered), std::move(on_change),
                          std::move(options));
}

void run_index_watch_loop(Runtime& runtime, Receiver<FileChangeEvent> receiver, GraphIndex index,
                          std::shared_ptr<const GraphChangeCallback> on_change,
                          WatchLoopOptions options, std::stop_token stop) {
  using Clock = PendingPaths::Clock;
  IndexedTexts texts;
  PendingPaths pending(options.pause, options.longest_wait);
  bool rescan = false;
  bool left = false;       // the watcher told that the root folder went
  bool root_gone = false;  // told, and not read again since
  bool closed = false;
  // The folder the graph was read from. A path is read through the root's path, so a batch is
  // applied only while that path names this folder: once it names no folder the workspace is
  // gone, and once it names another (the folder or one above it renamed, another put there) the
  // whole workspace is read again.
  std::optional<FileIdentity> root_identity = root_folder_identity(index.root);
  enum class RootNow { Same, Gone, Other };
  auto root_now = [&] {
    const std::optional<FileIdentity> now = root_folder_identity(index.root);
    if (!now) return RootNow::Gone;
    return now == root_identity ? RootNow::Same : RootNow::Other;
  };
  auto take = [&](FileChangeEvent event) {
    if (event.root_gone) {
      left = true;
    } else if (event.rescan) {
      rescan = true;
    } else if (!root_gone && !is_ignored_below_root(index.root, event.path)) {
      pending.add(event.path, event.kind, Clock::now());
    }
  };
  // The graph is kept as it is: what waited is dropped, as everything is read again once a folder
  // is at the path again.
  auto root_went = [&] {
    pending.clear();
    texts.clear();
    if (std::exchange(root_gone, true)) return;
    (*on_change)(index.root, FileChangeKind::Removed, GraphDelta{});
  };
  // What the root's path names decides what comes next; false while it names the folder read.
  auto root_moved = [&] {
    switch (root_now()) {
      case RootNow::Same:
        return false;
      case RootNow::Gone:
        root_went();
        return true;
      case RootNow::Other:
        rescan = true;
        return true;
    }
    return false;
  };
  while (!stop.stop_requested()) {
    // Wait for an event, or for the first waiting path to come due. While the root is gone its
    // path is looked at too: the watcher may have been watching the folder all along (a folder
    // above it renamed and back before it looked), and then tells of nothing.
    if (!rescan && !left && pending.empty() && !root_gone) {
      std::optional<FileChangeEvent> event = receiver.recv(stop);
      if (!event) break;
      take(std::move(*event));
    } else if (!rescan && !left && pending.empty()) {
      TryRecv<FileChangeEvent> event = receiver.recv_for(kGoneRootLook, stop);
      if (event.has_value()) take(std::move(*event));
      if (event.is_disconnected()) break;
      if (root_gone && root_folder_identity(index.root)) rescan = true;
    } else if (!rescan && !left && pending.next_due() > Clock::now()) {
      auto wait = std::chrono::ceil<std::chrono::milliseconds>(pending.next_due() - Clock::now());
      TryRecv<FileChangeEvent> event = receiver.recv_for(wait, stop);
      if (event.has_value()) take(std::move(*event));
      closed = event.is_disconnected();
      if (!closed) continue;
    }
    for (auto more = receiver.try_recv(); more; more = receiver.try_recv()) take(std::move(*more));
    if (std::exchange(left, false)) root_went();
    if (rescan) {
      // The whole workspace is read again: what waited is read with it.
      rescan = false;
      pending.clear();
      texts.clear();
      root_identity = root_folder_identity(index.root);
      if (!root_identity) {
        root_went();
        continue;
      }
      const FileChangeKind kind = root_gone ? FileChangeKind::Created : FileChangeKind::Modified;
      if (!handle_rescan(runtime, index, *on_change, options.index, stop, kind)) continue;
      root_gone = false;
      // The path may have changed while it was read.
      (void)root_moved();
      continue;
    }
    // Once the watcher is gone no later write can come: what waits is handled now.
    std::vector<PendingPaths::Due> due = pending.take_due(Clock::now(), closed);
    if (due.empty()) continue;
    // The events of a folder removed with everything in it come before the folder's own.
    if (root_moved()) continue;
    std::vector<fs::path> paths;
    paths.reserve(due.size());
    for (const PendingPaths::Due& path : due) paths.push_back(path.path);
    GraphDelta delta = apply_path_changes(runtime, index, paths, options.index, &texts);
    if (due.size() == 1) {
      (*on_change)(std::move(due.front().path), due.front().kind, std::move(delta));
    } else {
      (*on_change)(index.root, FileChangeKind::Modified, std::move(delta));
    }
    // What was read may have come from another folder than the root's: a folder above it renamed
    // meanwhile.
    (void)root_moved();
  }
  // Release the graph and the callback before the task ends.
  on_change.reset();
  index = GraphIndex{};
}

}  // namespace vy
