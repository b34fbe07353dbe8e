// The write lock of a file: every name of it meets the one lock, in another process too; a thread
// that holds it may take it again; a file renamed over while a writer waited is locked anew.

#include "core/support/file_write_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

// Whether another open of the file could take its flock now.
bool free_now(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST(FileWriteLock, EveryNameOfAFileMeetsOneLockAcrossProcesses) {
  test::TempWorkspace ws;
  ws.write_file("real/a.txt", "a");
  fs::create_hard_link(ws.path("real/a.txt"), ws.path("second.txt"));
  fs::create_symlink("real/a.txt", ws.path("link.txt"));
  fs::create_directory_symlink("real", ws.path("linked"));
  for (const char* name : {"real/a.txt", "second.txt", "link.txt", "linked/a.txt"}) {
    SCOPED_TRACE(name);
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      ::close(done[1]);
      const FileWriteLock held = lock_file_for_write(ws.path(name));
      if (!held.held()) ::_exit(1);
      (void)::write(ready[1], "r", 1);
      char byte = 0;
      (void)::read(done[0], &byte, 1);  // until the parent closes it
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_FALSE(free_now(ws.path("real/a.txt")));
    ::close(done[1]);
    // Waits for the child's end, then holds the lock itself.
    const FileWriteLock mine = lock_file_for_write(ws.path("second.txt"));
    EXPECT_TRUE(mine.held());
    EXPECT_FALSE(free_now(ws.path("link.txt")));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(ready[0]);
  }
  EXPECT_TRUE(free_now(ws.path("real/a.txt")));
}

TEST(FileWriteLock, AHolderTakesItAgainAndAnotherThreadWaits) {
  test::TempWorkspace ws;
  ws.write_file("a.txt", "a");
  FileWriteLock outer = lock_file_for_write(ws.path("a.txt"));
  ASSERT_TRUE(outer.held());
  bool other_held = false;
  std::thread other;
  {
    const FileWriteLock inner = lock_file_for_write(ws.path("a.txt"));
    EXPECT_TRUE(inner.held());
    other = std::thread([&] { other_held = lock_file_for_write(ws.path("a.txt")).held(); });
  }
  // The inner lock's end leaves the outer one held.
  EXPECT_FALSE(free_now(ws.path("a.txt")));
  outer = FileWriteLock();
  other.join();
  EXPECT_TRUE(other_held);
  EXPECT_TRUE(free_now(ws.path("a.txt")));
  // Nothing to lock: no file there, or no regular file.
  EXPECT_FALSE(lock_file_for_write(ws.path("missing.txt")).held());
  ws.mkdir("folder");
  EXPECT_FALSE(lock_file_for_write(ws.path("folder")).held());
}

// The lock stays with the process until its last holder lets it go, in whichever order.
TEST(FileWriteLock, TheLastHolderEndsIt) {
  test::TempWorkspace ws;
  ws.write_file("a.txt", "a");
  std::optional<FileWriteLock> outer(lock_file_for_write(ws.path("a.txt")));
  FileWriteLock inner = lock_file_for_write(ws.path("a.txt"));
  outer.reset();
  EXPECT_FALSE(free_now(ws.path("a.txt")));
  inner = FileWriteLock();
  EXPECT_TRUE(free_now(ws.path("a.txt")));
}

// A writer that renamed a new file over the one another writer waited for: the waiting writer
// ends up holding the lock of the file that is there now.
TEST(FileWriteLock, AFileRenamedOverWhileWaitingIsLockedAnew) {
  test::TempWorkspace ws;
  ws.write_file("a.txt", "old");
  std::optional<FileWriteLock> first(lock_file_for_write(ws.path("a.txt")));
  FileWriteLock second;
  std::thread waiting([&] { second = lock_file_for_write(ws.path("a.txt")); });
  ws.write_file("new.txt", "new");
  fs::rename(ws.path("new.txt"), ws.path("a.txt"));
  first.reset();
  waiting.join();
  EXPECT_TRUE(second.held());
  EXPECT_FALSE(free_now(ws.path("a.txt")));
}

}  // namespace
}  // namespace vy
