#include "core/support/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/small_tmpfs.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::TempWorkspace;

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// What each kind of file is after a save through its name "doc.txt": replaced whole, the same
// kind of file under the same names.
TEST(FileReplace, KeepsModeOwnerLinksAndOtherNames) {
  struct Case {
    const char* name;
    std::function<void(const TempWorkspace&)> make;
    std::string written;  // the name whose bytes the save becomes
    std::vector<std::string> names;
    std::function<void(const TempWorkspace&)> check;
  };
  const std::vector<Case> cases = {
      {"an executable",
       [](const TempWorkspace& ws) {
         ws.write_file("doc.txt", "old");
         fs::permissions(ws.path("doc.txt"), static_cast<fs::perms>(0755));
       },
       "doc.txt",
       {"doc.txt"},
       [](const TempWorkspace& ws) {
         EXPECT_EQ(stat_of(ws.path("doc.txt")).st_mode & 07777, 0755u);
       }},
      {"a file of another owner",
       [](const TempWorkspace& ws) {
         ws.write_file("doc.txt", "old");
         // Only a privileged test can hand it to someone else; otherwise it stays the user's.
         (void)::chown(ws.path("doc.txt").c_str(), 4321, 4321);
       },
       "doc.txt",
       {"doc.txt"},
       [](const TempWorkspace& ws) {
         const struct stat info = stat_of(ws.path("doc.txt"));
         const uid_t owner = ::geteuid() == 0 ? 4321 : ::geteuid();
         EXPECT_EQ(info.st_uid, owner);
       }},
      {"a chain of links",
       [](const TempWorkspace& ws) {
         ws.write_file("real/target.txt", "old");
         fs::create_symlink("real/target.txt", ws.path("middle.txt"));
         fs::create_symlink(ws.path("middle.txt"), ws.path("doc.txt"));
       },
       "real/target.txt",
       {"doc.txt", "middle.txt", "real"},
       [](const TempWorkspace& ws) {
         EXPECT_TRUE(fs::is_symlink(ws.path("doc.txt")));
         EXPECT_TRUE(fs::is_symlink(ws.path("middle.txt")));
         EXPECT_EQ(folder_names(ws.path("real")), std::vector<std::string>{"target.txt"});
       }},
      {"a link to a missing file",
       [](const TempWorkspace& ws) { fs::create_symlink("made.txt", ws.path("doc.txt")); },
       "made.txt",
       {"doc.txt", "made.txt"},
       [](const TempWorkspace& ws) { EXPECT_TRUE(fs::is_symlink(ws.path("doc.txt"))); }},
      {"a file with a second name",
       [](const TempWorkspace& ws) {
         ws.write_file("doc.txt", "old text that is longer");
         fs::create_hard_link(ws.path("doc.txt"), ws.path("other.txt"));
       },
       "other.txt",
       {"doc.txt", "other.txt"},
       [](const TempWorkspace& ws) {
         EXPECT_EQ(stat_of(ws.path("doc.txt")).st_ino, stat_of(ws.path("other.txt")).st_ino);
         EXPECT_EQ(stat_of(ws.path("doc.txt")).st_nlink, 2u);
       }},
      {"a new file",
       [](const TempWorkspace&) {},
       "doc.txt",
       {"doc.txt"},
       [](const TempWorkspace& ws) {
         const mode_t mask = ::umask(0);
         ::umask(mask);
         EXPECT_EQ(stat_of(ws.path("doc.txt")).st_mode & 07777, 0666u & ~mask);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempWorkspace ws;
    c.make(ws);
    auto stamp = replace_file(ws.path("doc.txt"), "new");
    ASSERT_TRUE(stamp) << stamp.error().message();
    EXPECT_EQ(ws.read_file(c.written), "new");
    const struct stat written = stat_of(fs::canonical(ws.path(c.written)));
    EXPECT_EQ(stamp->inode, written.st_ino);
    EXPECT_EQ(stamp->size, 3u);
    EXPECT_EQ(folder_names(ws.root()), c.names);
    c.check(ws);
  }
}

int g_fail_at = -1;
int g_step = 0;

// Fails the g_fail_at-th step (0-based) with an input/output error.
int fail_one_step(ReplaceStep) {
  return g_step++ == g_fail_at ? EIO : 0;
}

// A failure at any step before the new bytes are in place leaves the old file as it was, and
// nothing beside it; one after that (flushing the folder, removing the copy) is not a failure of
// the save.
TEST(FileReplace, AFailedStepLeavesTheOldFile) {
  const std::string old_text(3 << 20, 'o');
  const std::string new_text((5 << 20) + 7, 'n');
  for (const bool linked : {false, true}) {
    for (g_fail_at = 0;; ++g_fail_at) {
      SCOPED_TRACE((linked ? "linked, step " : "step ") + std::to_string(g_fail_at));
      TempWorkspace ws;
      ws.write_file("doc.txt", old_text);
      if (linked) fs::create_hard_link(ws.path("doc.txt"), ws.path("other.txt"));
      g_step = 0;
      set_replace_step_hook(fail_one_step);
      auto replaced = replace_file(ws.path("doc.txt"), new_text);
      set_replace_step_hook(nullptr);
      if (g_step <= g_fail_at) break;  // every step ran
      const std::string now = ws.read_file("doc.txt");
      if (!replaced) {
        EXPECT_EQ(replaced.error().message(), "Input/output error (os error 5)");
        EXPECT_TRUE(now == old_text);
      } else {
        EXPECT_TRUE(now == new_text);
      }
      if (linked) {
        EXPECT_TRUE(ws.read_file("other.txt") == now);
      }
      // A copy of the old bytes stays only when removing it was the step that failed.
      const std::size_t left = folder_names(ws.root()).size() - (linked ? 2 : 1);
      EXPECT_EQ(left, replaced && linked ? 1u : 0u);
    }
    EXPECT_GT(g_fail_at, 5);
  }
}

TEST(FileReplace, AFullFileSystemKeepsTheOldFile) {
  TempWorkspace ws;
  test::SmallTmpfs disk(ws.path("disk"), 1 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "mounting a file system needs privileges";
  const std::string old_text(300 << 10, 'o');
  const std::string new_text(800 << 10, 'n');
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "single");
    ws.write_file("disk/doc.txt", old_text);
    if (linked) fs::create_hard_link(ws.path("disk/doc.txt"), ws.path("disk/other.txt"));
    auto replaced = replace_file(ws.path("disk/doc.txt"), new_text);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().message(), "No space left on device (os error 28)");
    EXPECT_TRUE(ws.read_file("disk/doc.txt") == old_text);
    EXPECT_EQ(folder_names(disk.folder()).size(), linked ? 2u : 1u);
    ws.remove("disk/other.txt");
  }
}

}  // namespace
}  // namespace vy
