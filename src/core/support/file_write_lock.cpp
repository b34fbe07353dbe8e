#include "core/support/file_write_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/support/unique_fd.h"

namespace vy {

namespace {

using FileKey = std::pair<dev_t, ino_t>;

struct Holder {
  std::thread::id thread;
  int depth = 0;
  UniqueFd fd;  // the first holder's open of the file, which keeps the flock between processes
};

// The files this process's writers hold: a flock is one per open file, so a second descriptor of
// this process would wait for the first; threads of the process wait here instead.
struct Held {
  std::mutex mutex;
  std::condition_variable freed;
  std::map<FileKey, Holder> files;
};

Held& held_files() {
  static Held* held = new Held;  // never destroyed: writers may run while the process exits
  return *held;
}

// The file at `name` in `folder` (AT_FDCWD for a path), open for reading without waiting on a
// FIFO, only when it is a regular file.
UniqueFd open_regular(int folder, const char* name, bool follow_links, struct stat& info) {
  const int stat_flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::fstatat(folder, name, &info, stat_flags) != 0 || !S_ISREG(info.st_mode)) return {};
  const int open_flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  UniqueFd fd(::openat(folder, name, open_flags));
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return fd;
}

// Longer than any write of this program holds the lock; a lock held longer is another program's
// (flock is advisory: the user's own tools may take it too), and a save never waits on it for good.
constexpr auto kLongestWait = std::chrono::seconds(30);

// The flock of `fd`, waited for a while at most.
void take_flock(int fd) {
  const auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::milliseconds(1);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return;  // a file system without flock: the turns still hold
    if (std::chrono::steady_clock::now() - start > kLongestWait) {
      spdlog::warn("writing a file another program has held locked for {} s",
                   std::chrono::duration_cast<std::chrono::seconds>(kLongestWait).count());
      return;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace

FileWriteLock lock_file_at(int folder, const char* name, bool follow_links) {
  Held& held = held_files();
  for (;;) {
    struct stat info {};
    UniqueFd fd = open_regular(folder, name, follow_links, info);
    if (!fd) return {};
    const FileKey key{info.st_dev, info.st_ino};
    FileWriteLock lock;
    lock.device_ = key.first;
    lock.inode_ = key.second;
    {
      std::unique_lock guard(held.mutex);
      Holder& holder = held.files[key];
      if (holder.depth > 0 && holder.thread == std::this_thread::get_id()) {
        ++holder.depth;
        lock.held_ = true;
        return lock;
      }
      held.freed.wait(guard, [&] { return held.files[key].depth == 0; });
      held.files[key] = {std::this_thread::get_id(), 1, {}};
    }
    lock.held_ = true;
    take_flock(fd.get());
    {
      const std::lock_guard guard(held.mutex);
      held.files[key].fd = std::move(fd);
    }
    // Still the file at that name: a writer before this one may have renamed a new file over it.
    struct stat now {};
    if (::fstatat(folder, name, &now, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == key.first && now.st_ino == key.second) {
      return lock;
    }
  }
}

FileWriteLock::FileWriteLock(FileWriteLock&& other) noexcept
    : held_(std::exchange(other.held_, false)), device_(other.device_), inode_(other.inode_) {}

FileWriteLock& FileWriteLock::operator=(FileWriteLock&& other) noexcept {
  if (this != &other) {
    release();
    held_ = std::exchange(other.held_, false);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

FileWriteLock::~FileWriteLock() {
  release();
}

void FileWriteLock::release() {
  if (!held_) return;
  held_ = false;
  Held& held = held_files();
  const std::lock_guard guard(held.mutex);
  const auto found = held.files.find({device_, inode_});
  if (found == held.files.end() || --found->second.depth > 0) return;
  held.files.erase(found);  // closing the open file ends its flock
  held.freed.notify_all();
}

FileWriteLock lock_file_for_write(const std::filesystem::path& path) {
  return lock_file_at(AT_FDCWD, path.c_str(), true);
}

FileWriteLock lock_file_for_write_at(int folder, const std::string& name) {
  return lock_file_at(folder, name.c_str(), false);
}

}  // namespace vy
