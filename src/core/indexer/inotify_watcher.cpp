#include "core/indexer/inotify_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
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
// A root is watched for its own end too: below it nothing tells that the whole folder went.
constexpr uint32_t kRootMask = kFolderMask | IN_DELETE_SELF | IN_MOVE_SELF;
// How often the path of a root that went is looked at, until a folder is there again.
constexpr int kGoneRootPollMs = 100;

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

  mutable std::mutex mutex;
  std::unordered_map<int, fs::path> folders;  // watch descriptor -> folder path
  std::vector<fs::path> roots;
  std::vector<fs::path> gone_roots;  // roots whose folder went, not watched until one is back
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

  void log_limit(const fs::path& folder, const Error& error) {
    if (limit_logged.exchange(true)) return;
    spdlog::warn("file watcher cannot watch {}: {} (further folders are skipped silently)",
                 folder.string(), error.message());
  }

  void unwatch_below(const fs::path& folder) {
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
    if (it == folders.end() || std::find(roots.begin(), roots.end(), it->second) == roots.end())
      return std::nullopt;
    return it->second;
  }

  bool has_gone_roots() const {
    std::lock_guard lock(mutex);
    return !gone_roots.empty();
  }

  // The root's folder was deleted, moved away or unmounted: what is still watched below its path
  // is another folder's now.
  void root_left(const fs::path& root) {
    {
      std::lock_guard lock(mutex);
      if (std::find(gone_roots.begin(), gone_roots.end(), root) != gone_roots.end()) return;
      gone_roots.push_back(root);
    }
    unwatch_below(root);
    callback(WatcherEvent{WatcherEventKind::RootGone, {root}});
  }

  // Watches again each gone root whose path is a folder again; its watches come before the
  // report, so nothing written into it afterwards is missed.
  void look_for_gone_roots() {
    std::vector<fs::path> gone;
    {
      std::lock_guard lock(mutex);
      gone = gone_roots;
    }
    for (const fs::path& root : gone) {
      if (!is_folder(root) || !watch_tree(root, false, kRootMask)) continue;
      {
        std::lock_guard lock(mutex);
        std::erase(gone_roots, root);
      }
      callback(WatcherEvent{WatcherEventKind::RootBack, {root}});
    }
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      std::vector<fs::path> copy;
      {
        std::lock_guard lock(mutex);
        for (const fs::path& root : roots) {
          if (std::find(gone_roots.begin(), gone_roots.end(), root) == gone_roots.end())
            copy.push_back(root);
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
      }
      if (root) root_left(*root);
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
      }
    } else if (event.mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
      callback(WatcherEvent{WatcherEventKind::Modified, {path}});
    } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
      // A folder moved away keeps its watches under the old names; drop them (a move within the
      // workspace watches it again under the new name).
      if (is_folder && (event.mask & IN_MOVED_FROM)) unwatch_below(path);
      callback(WatcherEvent{WatcherEventKind::Removed, {path}});
    }
  }

  void run() {
    set_current_thread_name("vy-ide-watch");
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd polls[2] = {{inotify_fd.get(), POLLIN, 0}, {wake_fd.get(), POLLIN, 0}};
      const bool gone = has_gone_roots();
      if (::poll(polls, 2, gone ? kGoneRootPollMs : -1) < 0) {
        if (errno == EINTR) continue;
        callback(fail(std::strerror(errno)));
        return;
      }
      if (polls[1].revents != 0) return;
      if (gone) look_for_gone_roots();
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
  {
    std::lock_guard lock(impl_->mutex);
    impl_->roots.push_back(folder);
  }
  return impl_->watch_tree(folder, false, kRootMask);
}

size_t InotifyWatcher::watched_folder_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->folders.size();
}

}  // namespace vy
