#include "core/indexer/inotify_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/indexer/build.h"
#include "core/runtime/runtime.h"
#include "core/support/unique_fd.h"

namespace fs = std::filesystem;

namespace vy {

namespace {

// IN_MODIFY as well as IN_CLOSE_WRITE: a cut (truncate) and the writes of a program that keeps the
// file open come with no close.
constexpr uint32_t kFolderMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE |
                                 IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW |
                                 IN_EXCL_UNLINK;
// A root is watched for its own end too: below it nothing tells that the whole folder went. A
// root that is a symbolic link is watched where it leads.
constexpr uint32_t kRootMask = (kFolderMask & ~IN_DONT_FOLLOW) | IN_DELETE_SELF | IN_MOVE_SELF;
// A workspace file with other names is watched itself too: a write through a name outside the
// watched folders reaches it only so.
constexpr uint32_t kLinkedFileMask = IN_MODIFY | IN_CLOSE_WRITE | IN_DONT_FOLLOW | IN_DELETE_SELF;
// The folders above a root are watched for their own rename or removal only (their other entries
// tell nothing): the root's path names another folder, or none, from then on, even when it is
// renamed back before the path is next looked at.
constexpr uint32_t kAncestorMask = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// How often each root's path is looked at: whether it still names the folder watched (a folder
// above it renamed or removed tells the root's watches nothing), and for a root that went, whether
// a folder is there again.
constexpr int kRootCheckMs = 100;

bool is_below(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace

struct InotifyWatcher::Impl {
  UniqueFd inotify_fd;
  UniqueFd wake_fd;
  WatcherCallback callback;
  WatcherFolderFilter skip_folder;
  std::thread thread;

  struct Root {
    fs::path path;
    FileIdentity identity;  // of the folder watched for the path
    bool gone = false;      // no folder at the path: nothing watched until one is there
  };

  mutable std::mutex mutex;
  std::unordered_map<int, fs::path> folders;  // watch descriptor -> folder path
  // Watch descriptor -> the workspace names of a file with several names (one watch per inode).
  std::unordered_map<int, std::vector<fs::path>> linked_files;
  // Watch descriptor of a folder above roots -> those roots.
  std::unordered_map<int, std::vector<fs::path>> ancestors;
  std::vector<Root> roots;
  std::atomic<bool> limit_logged{false};

  ~Impl() {
    if (thread.joinable()) {
      uint64_t one = 1;
      (void)!::write(wake_fd.get(), &one, sizeof one);
      thread.join();
    }
  }

  bool skipped(const fs::path& folder) const { return skip_folder && skip_folder(folder); }

  // Adds one watch; the same folder (inode) watched again keeps its descriptor and takes the path.
  Status add_watch(const fs::path& folder, uint32_t mask = kFolderMask) {
    int wd = ::inotify_add_watch(inotify_fd.get(), folder.c_str(), mask);
    if (wd < 0) return fail(std::strerror(errno));
    std::lock_guard lock(mutex);
    folders[wd] = folder;
    return ok();
  }

  // Watches `folder` and the folders below it. With `report`, every entry met inside is sent as
  // Created (after its folder's watch exists, so nothing created meanwhile is missed).
  Status watch_tree(const fs::path& folder, bool report, uint32_t mask = kFolderMask) {
    if (Status status = add_watch(folder, mask); !status) return status;
    std::vector<fs::path> pending{folder};
    while (!pending.empty()) {
      fs::path current = std::move(pending.back());
      pending.pop_back();
      std::error_code ec;
      fs::directory_iterator it(current, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        const fs::path path = it->path();
        std::error_code status_ec;
        fs::file_status status = it->symlink_status(status_ec);
        if (status_ec) continue;
        if (report) callback(WatcherEvent{WatcherEventKind::Created, {path}});
        if (fs::is_regular_file(status)) watch_if_linked(path);
        if (!fs::is_directory(status) || skipped(path)) continue;
        if (Status added = add_watch(path); !added) {
          log_limit(path, added.error());
          continue;
        }
        pending.push_back(path);
      }
    }
    return ok();
  }

  // Watches a regular file that has more than one name as itself.
  void watch_if_linked(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink < 2) return;
    const int wd = ::inotify_add_watch(inotify_fd.get(), file.c_str(), kLinkedFileMask);
    if (wd < 0) {
      log_limit(file, Error(std::strerror(errno)));
      return;
    }
    std::lock_guard lock(mutex);
    std::vector<fs::path>& names = linked_files[wd];
    if (std::find(names.begin(), names.end(), file) == names.end()) names.push_back(file);
  }

  // The names below `path` (or the path itself) no longer name the linked files they did.
  void forget_linked_below(const fs::path& path) {
    std::lock_guard lock(mutex);
    for (auto it = linked_files.begin(); it != linked_files.end();) {
      std::erase_if(it->second, [&](const fs::path& name) { return is_below(name, path); });
      if (it->second.empty()) {
        ::inotify_rm_watch(inotify_fd.get(), it->first);
        it = linked_files.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::vector<fs::path> linked_names(int wd) const {
    std::lock_guard lock(mutex);
    auto it = linked_files.find(wd);
    return it == linked_files.end() ? std::vector<fs::path>{} : it->second;
  }

  // Watches each folder above the root, up to the file system's root.
  void watch_ancestors(const fs::path& root) {
    for (fs::path folder = root.parent_path(); folder.has_relative_path();
         folder = folder.parent_path()) {
      const int wd = ::inotify_add_watch(inotify_fd.get(), folder.c_str(), kAncestorMask);
      if (wd < 0) {
        log_limit(folder, Error(std::strerror(errno)));
        continue;
      }
      std::lock_guard lock(mutex);
      std::vector<fs::path>& guarded = ancestors[wd];
      if (std::find(guarded.begin(), guarded.end(), root) == guarded.end()) guarded.push_back(root);
    }
  }

  void unwatch_ancestors(const fs::path& root) {
    std::lock_guard lock(mutex);
    for (auto it = ancestors.begin(); it != ancestors.end();) {
      std::erase(it->second, root);
      if (it->second.empty()) {
        ::inotify_rm_watch(inotify_fd.get(), it->first);
        it = ancestors.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::vector<fs::path> roots_below_ancestor(int wd) const {
    std::lock_guard lock(mutex);
    auto it = ancestors.find(wd);
    return it == ancestors.end() ? std::vector<fs::path>{} : it->second;
  }

  void log_limit(const fs::path& folder, const Error& error) {
    if (limit_logged.exchange(true)) return;
    spdlog::warn("file watcher cannot watch {}: {} (further folders are skipped silently)",
                 folder.string(), error.message());
  }

  void unwatch_below(const fs::path& folder) {
    forget_linked_below(folder);
    std::lock_guard lock(mutex);
    for (auto it = folders.begin(); it != folders.end();) {
      if (is_below(it->second, folder)) {
        ::inotify_rm_watch(inotify_fd.get(), it->first);
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::optional<fs::path> folder_of(int wd) const {
    std::lock_guard lock(mutex);
    auto it = folders.find(wd);
    if (it == folders.end()) return std::nullopt;
    return it->second;
  }

  // The root watched by `wd`, if it is one.
  std::optional<fs::path> root_of(int wd) const {
    std::lock_guard lock(mutex);
    auto it = folders.find(wd);
    if (it == folders.end()) return std::nullopt;
    for (const Root& root : roots)
      if (root.path == it->second) return root.path;
    return std::nullopt;
  }

  Root* find_root(const fs::path& path) {
    for (Root& root : roots)
      if (root.path == path) return &root;
    return nullptr;
  }

  // The root's folder was deleted, moved away or unmounted, or a folder above it was: what is
  // still watched is another folder's now, or the old one's under another path.
  void root_left(const fs::path& path) {
    {
      std::lock_guard lock(mutex);
      Root* root = find_root(path);
      if (root == nullptr || root->gone) return;
      root->gone = true;
    }
    unwatch_below(path);
    unwatch_ancestors(path);
    callback(WatcherEvent{WatcherEventKind::RootGone, {path}});
  }

  // Watches the folder now at the root's path afresh; its watches come before the report, so
  // nothing written into it afterwards is missed. False when no folder could be watched there.
  bool watch_root_again(const fs::path& path, FileIdentity identity) {
    unwatch_below(path);
    unwatch_ancestors(path);
    watch_ancestors(path);
    if (!watch_tree(path, false, kRootMask)) return false;
    {
      std::lock_guard lock(mutex);
      Root* root = find_root(path);
      if (root == nullptr) return false;
      root->identity = identity;
      root->gone = false;
    }
    callback(WatcherEvent{WatcherEventKind::RootBack, {path}});
    return true;
  }

  // Looks at each root's path: a root whose path no longer names the folder watched (the folder
  // or one above it renamed, moved or removed, another folder or a link put there) leaves; the
  // folder at the path, once there is one, is watched and reported back. A root replaced by
  // another folder at once is reported back without going.
  void check_roots() {
    std::vector<Root> copy;
    {
      std::lock_guard lock(mutex);
      copy = roots;
    }
    for (const Root& root : copy) {
      const std::optional<FileIdentity> now = root_folder_identity(root.path);
      if (!root.gone && now == root.identity) continue;
      if (!now) {
        root_left(root.path);
      } else if (!watch_root_again(root.path, *now)) {
        root_left(root.path);
      }
    }
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      std::vector<fs::path> copy;
      {
        std::lock_guard lock(mutex);
        for (const Root& root : roots) {
          if (!root.gone) copy.push_back(root.path);
        }
      }
      for (const fs::path& root : copy) (void)watch_tree(root, false, kRootMask);
      callback(WatcherEvent{WatcherEventKind::Overflow, {}});
      return;
    }
    if (event.mask & IN_IGNORED) {
      std::optional<fs::path> root = root_of(event.wd);
      {
        std::lock_guard lock(mutex);
        folders.erase(event.wd);
        linked_files.erase(event.wd);
        ancestors.erase(event.wd);
      }
      if (root) root_left(*root);
      return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      // A folder above roots renamed or removed: their paths no longer name their folders.
      for (const fs::path& root : roots_below_ancestor(event.wd)) root_left(root);
    }
    if (event.len == 0 && (event.mask & (IN_MODIFY | IN_CLOSE_WRITE))) {
      // A file with several names, written through any of them.
      std::vector<fs::path> names = linked_names(event.wd);
      if (!names.empty()) callback(WatcherEvent{WatcherEventKind::Modified, std::move(names)});
      return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      if (std::optional<fs::path> root = root_of(event.wd)) root_left(*root);
      return;
    }
    if (event.len == 0) return;  // other events of a watched folder itself
    auto folder = folder_of(event.wd);
    if (!folder) return;
    fs::path path = *folder / event.name;
    const bool is_folder = (event.mask & IN_ISDIR) != 0;
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
      callback(WatcherEvent{WatcherEventKind::Created, {path}});
      if (is_folder && !skipped(path)) {
        if (Status status = watch_tree(path, true); !status) log_limit(path, status.error());
      } else if (!is_folder) {
        watch_if_linked(path);
      }
    } else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
      callback(WatcherEvent{WatcherEventKind::Modified, {path}});
      // A name made elsewhere tells the workspace's folders nothing (the kernel tells of a link
      // count only to the file's own watch): a file written is looked at for other names.
      if (event.mask & IN_CLOSE_WRITE) watch_if_linked(path);
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      // A folder moved away keeps its watches under the old names; drop them (a move within the
      // workspace watches it again under the new name).
      if (is_folder && (event.mask & IN_MOVED_FROM)) {
        unwatch_below(path);
      } else if (!is_folder) {
        forget_linked_below(path);
      }
      callback(WatcherEvent{WatcherEventKind::Removed, {path}});
    }
  }

  void run() {
    set_current_thread_name("vy-ide-watch");
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd polls[2] = {{inotify_fd.get(), POLLIN, 0}, {wake_fd.get(), POLLIN, 0}};
      if (::poll(polls, 2, kRootCheckMs) < 0) {
        if (errno == EINTR) continue;
        callback(fail(std::strerror(errno)));
        return;
      }
      if (polls[1].revents != 0) return;
      // Before the events are told: those of a root that left come from watches now dropped.
      check_roots();
      if (polls[0].revents == 0) continue;
      ssize_t n = ::read(inotify_fd.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        callback(fail(std::strerror(errno)));
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        handle(*event);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
};

InotifyWatcher::InotifyWatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

InotifyWatcher::~InotifyWatcher() = default;

Result<std::unique_ptr<InotifyWatcher>> InotifyWatcher::create(WatcherCallback callback,
                                                               WatcherFolderFilter skip_folder) {
  auto impl = std::make_unique<Impl>();
  impl->inotify_fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!impl->inotify_fd) return fail(std::strerror(errno));
  impl->wake_fd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl->wake_fd) return fail(std::strerror(errno));
  impl->callback = std::move(callback);
  impl->skip_folder = std::move(skip_folder);
  Impl* raw = impl.get();
  try {
    impl->thread = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return std::unique_ptr<InotifyWatcher>(new InotifyWatcher(std::move(impl)));
}

Status InotifyWatcher::watch_recursive(const fs::path& folder) {
  const std::optional<FileIdentity> identity = root_folder_identity(folder);
  if (!identity) return fail(std::strerror(ENOTDIR));
  {
    std::lock_guard lock(impl_->mutex);
    impl_->roots.push_back({folder, *identity, false});
  }
  impl_->watch_ancestors(folder);
  return impl_->watch_tree(folder, false, kRootMask);
}

size_t InotifyWatcher::watched_folder_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->folders.size();
}

}  // namespace vy
