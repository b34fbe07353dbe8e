#include "core/support/file_replace.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/support/kept_bytes.h"
#include "support/other_user.h"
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

// The ways a file's rights can be set up for a save of "d/doc.txt" by the user `saver`.
struct Rights {
  const char* name;
  bool by_nobody;  // saved by the user nobody (else by the test's own user)
  mode_t folder_mode;
  mode_t file_mode;
  uid_t owner;  // of the file (the folder is the saver's)
  bool linked = false;
};

void chown_to(const fs::path& path, uid_t owner) {
  const gid_t group = owner == 0 ? 0 : owner == test::kNobody ? test::kNoGroup : ::getegid();
  if (owner == ::geteuid() && group == ::getegid()) return;
  ASSERT_EQ(::chown(path.c_str(), owner, group), 0) << path;
}

// Makes d/doc.txt (with `old_text`) below `base` as `rights` say; the kept-bytes folder is
// base/state, which the saver may write.
void make_rights(const fs::path& base, const Rights& rights, const std::string& old_text) {
  const uid_t saver = rights.by_nobody ? test::kNobody : ::geteuid();
  fs::create_directories(base / "d");
  fs::create_directories(base / "state");
  {
    FILE* file = std::fopen((base / "d/doc.txt").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(old_text.data(), 1, old_text.size(), file);
    std::fclose(file);
  }
  if (rights.linked) fs::create_hard_link(base / "d/doc.txt", base / "d/other.txt");
  if (saver != ::geteuid()) {
    chown_to(base / "d", saver);
    chown_to(base / "state", saver);
  }
  chown_to(base / "d/doc.txt", rights.owner);
  ASSERT_EQ(::chmod((base / "d/doc.txt").c_str(), rights.file_mode), 0);
  ASSERT_EQ(::chmod((base / "d").c_str(), rights.folder_mode), 0);
}

// "ok", or why the save failed: as nobody in a child process where the case says so.
std::string save_as(const Rights& rights, const fs::path& file, const std::string& text) {
  const auto save = [&] {
    auto replaced = replace_file(file, text);
    return replaced ? std::string("ok") : replaced.error().message();
  };
  if (!rights.by_nobody) return save();
  return test::as_nobody(save).value_or("not root");
}

// Every row of what a save does by the file's rights: refused when the user may not write the
// file, written in place (the same inode, mode and owner) when a rename could not keep it what it
// is, and nothing ever left beside it or in the kept-bytes folder.
TEST(FileReplace, SavesWhatTheRightsAllow) {
  const uid_t self = ::geteuid();
  struct Case {
    Rights rights;
    std::string answer;  // "ok" or the error
  };
  const std::vector<Case> cases = {
      {{"a file made read-only", true, 0755, 0444, test::kNobody},
       "Permission denied (os error 13)"},
      {{"a file made read-only, saved by its owner root", false, 0755, 0444, self},
       "Permission denied (os error 13)"},
      {{"another owner's 0644 file", true, 0777, 0644, 0}, "Permission denied (os error 13)"},
      {{"a writable file in a folder the user cannot write", true, 0555, 0666, test::kNobody},
       "ok"},
      {{"another owner's 0666 file", true, 0777, 0666, 0}, "ok"},
      {{"a file with two names in a folder the user cannot write", true, 0555, 0666, test::kNobody,
        true},
       "ok"},
      {{"a plain file", false, 0755, 0640, self}, "ok"},
  };
  const std::string old_text = "the old text\n";
  const std::string new_text = "the new text, longer than the old\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rights.name);
    if (c.rights.by_nobody && self != 0) {
      std::printf("skipped \"%s\": another user's save needs the test to run as root\n",
                  c.rights.name);
      continue;
    }
    TempWorkspace ws("vy-rights");
    ASSERT_EQ(::chmod(ws.root().c_str(), 0755), 0);
    make_rights(ws.root(), c.rights, old_text);
    set_kept_bytes_folder(ws.path("state"));
    const struct stat before = stat_of(ws.path("d/doc.txt"));
    EXPECT_EQ(save_as(c.rights, ws.path("d/doc.txt"), new_text), c.answer);
    set_kept_bytes_folder({});
    const struct stat after = stat_of(ws.path("d/doc.txt"));
    EXPECT_EQ(ws.read_file("d/doc.txt"), c.answer == "ok" ? new_text : old_text);
    if (c.rights.linked) {
      EXPECT_EQ(ws.read_file("d/other.txt"), ws.read_file("d/doc.txt"));
    }
    if (c.answer != "ok" || c.rights.by_nobody) {
      EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(after.st_mode & 07777, c.rights.file_mode);
    EXPECT_EQ(after.st_uid, c.rights.owner);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    const std::vector<std::string> names = c.rights.linked
                                               ? std::vector<std::string>{"doc.txt", "other.txt"}
                                               : std::vector<std::string>{"doc.txt"};
    EXPECT_EQ(folder_names(ws.path("d")), names);
    EXPECT_EQ(folder_names(ws.path("state")), std::vector<std::string>{});
  }
}

// A file mounted over another (a bind mount) stays mounted and gets the new bytes: a rename over
// a mount point is refused by the system, so it is written in place.
TEST(FileReplace, SavesABindMountedFile) {
  TempWorkspace ws;
  ws.write_file("source.txt", "the mounted text\n");
  ws.write_file("d/doc.txt", "the text below the mount\n");
  if (::mount(ws.path("source.txt").c_str(), ws.path("d/doc.txt").c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
    GTEST_SKIP() << "a bind mount needs privileges: " << std::strerror(errno);
  }
  auto replaced = replace_file(ws.path("d/doc.txt"), "new\n");
  EXPECT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(ws.read_file("d/doc.txt"), "new\n");
  EXPECT_EQ(ws.read_file("source.txt"), "new\n");
  EXPECT_EQ(folder_names(ws.path("d")), std::vector<std::string>{"doc.txt"});
  ASSERT_EQ(::umount2(ws.path("d/doc.txt").c_str(), MNT_DETACH), 0);
  EXPECT_EQ(ws.read_file("d/doc.txt"), "the text below the mount\n");
}

// A full disk refuses a save on every path (a rename, and each way of writing in place) before
// the old bytes are touched: the old file byte for byte, nothing beside it.
TEST(FileReplace, AFullFileSystemKeepsTheOldFile) {
  const uid_t self = ::geteuid();
  const std::vector<Rights> paths = {
      {"a plain file", false, 0755, 0644, self},
      {"a file with two names", false, 0755, 0644, self, true},
      {"a writable file in a folder the user cannot write", true, 0555, 0666, test::kNobody},
      {"another owner's 0666 file", true, 0777, 0666, 0},
  };
  const std::string old_text(300 << 10, 'o');
  const std::string new_text(800 << 10, 'n');
  for (const Rights& rights : paths) {
    SCOPED_TRACE(rights.name);
    TempWorkspace ws;
    ASSERT_EQ(::chmod(ws.root().c_str(), 0755), 0);
    test::SmallTmpfs disk(ws.path("disk"), 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a file system needs privileges";
    if (rights.by_nobody && self != 0) {
      std::printf("skipped \"%s\": another user's save needs the test to run as root\n",
                  rights.name);
      continue;
    }
    // Another file fills the disk so far that no way of saving finds room for the new bytes.
    ws.write_file("disk/filler", std::string(400 << 10, 'f'));
    make_rights(disk.folder(), rights, old_text);
    // Off the full disk: a write in place finds room for the old bytes there, not for the new.
    ws.mkdir("kept");
    if (rights.by_nobody) chown_to(ws.path("kept"), test::kNobody);
    set_kept_bytes_folder(ws.path("kept"));
    EXPECT_EQ(save_as(rights, disk.folder() / "d/doc.txt", new_text),
              "No space left on device (os error 28)");
    set_kept_bytes_folder({});
    EXPECT_TRUE(ws.read_file("disk/d/doc.txt") == old_text);
    EXPECT_EQ(folder_names(disk.folder() / "d").size(), rights.linked ? 2u : 1u);
    EXPECT_EQ(folder_names(disk.folder() / "state"), std::vector<std::string>{});
    EXPECT_EQ(folder_names(ws.path("kept")), std::vector<std::string>{});
  }
}

// Names at the edge of what the file system takes, and a name that became a folder meanwhile.
TEST(FileReplace, ALongestNameIsSavedAndAFolderInItsPlaceIsLeftAlone) {
  TempWorkspace ws;
  const std::string longest(255, 'n');
  ws.write_file(longest, "old");
  auto stamp = replace_file(ws.path(longest), "new");
  ASSERT_TRUE(stamp) << stamp.error().message();
  EXPECT_EQ(ws.read_file(longest), "new");
  EXPECT_EQ(folder_names(ws.root()), std::vector<std::string>{longest});

  ws.mkdir("doc.txt");
  ws.write_file("doc.txt/inside.txt", "kept");
  EXPECT_FALSE(replace_file(ws.path("doc.txt"), "new").has_value());
  EXPECT_EQ(ws.read_file("doc.txt/inside.txt"), "kept");
  EXPECT_EQ(folder_names(ws.root()), (std::vector<std::string>{"doc.txt", longest}));
}

}  // namespace
}  // namespace vy
