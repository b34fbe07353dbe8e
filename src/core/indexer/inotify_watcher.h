#pragma once
// A recursive file-system watcher over inotify: one watch per folder, folders that appear are
// watched at once and their existing entries reported, folders that leave are unwatched. Events are
// delivered on the watcher's own thread.
//
// Reported classes: Created (created or moved in), Modified (written or cut, whether or not the
// writer closes the file, and closed after writing), Removed (deleted or moved away), Overflow (the
// kernel queue overflowed: events were lost, and the caller must re-read everything). Renames
// arrive as a Removed and a Created path. A root is known by its folder's identity (device and
// inode) as well as its path, which is looked at a few times a second, and the folders above it are
// watched for their own rename or removal: when the path no longer
// names that folder (the folder or one above it deleted, renamed or moved away) it is RootGone
// (nothing below its path is watched any more); once a folder is at the path again (a symbolic link
// there followed), or at once when another folder took its place, that folder is watched and
// RootBack follows: everything below it must be read again. A file with more than one name is
// watched itself too, so a write through a name outside the watched folders is Modified under its
// names inside them.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "core/support/result.h"

namespace vy {

enum class WatcherEventKind { Created, Modified, Removed, Overflow, RootGone, RootBack };

struct WatcherEvent {
  WatcherEventKind kind = WatcherEventKind::Modified;
  std::vector<std::filesystem::path> paths;  // absolute; empty for Overflow, the root for RootGone
                                             // and RootBack
};

// Receives events and watcher errors; runs on the watcher's thread and must not block.
using WatcherCallback = std::function<void(Result<WatcherEvent>)>;
// True for folders that are neither watched nor scanned (their own creation is still reported).
using WatcherFolderFilter = std::function<bool(const std::filesystem::path&)>;

class InotifyWatcher {
 public:
  // Starts the watcher's thread. Error: the system's reason when inotify cannot be set up.
  static Result<std::unique_ptr<InotifyWatcher>> create(WatcherCallback callback,
                                                        WatcherFolderFilter skip_folder = {});
  // Stops the thread and drops the callback.
  ~InotifyWatcher();
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  // Watches the folder and every folder below it (links not followed). Fails only when the folder
  // itself cannot be watched; a sub-folder that cannot be (watch limit reached) is logged.
  Status watch_recursive(const std::filesystem::path& folder);

  // Number of folders watched, for tests and diagnostics.
  size_t watched_folder_count() const;

 private:
  struct Impl;
  explicit InotifyWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vy
