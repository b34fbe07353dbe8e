/*
 * Checks that file access by workspace path stays below a root folder and refuses symbolic links
 * there, even those that point back inside. A path is first split into plain names, which rejects
 * escapes by spelling alone; the names are then resolved from the root to a descriptor for
 * reading, writing or *at calls. The parameterized tests run under both ways of resolving and
 * expect the same error texts from each. Writes are checked for what they leave behind as well as
 * for their result: contents, modes, stray temporaries and files outside. The last test has a
 * second thread swap links in while files are read.
 */
#include "core/fs_context/confined_files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/fs_context/context_files.h"
#include "core/support/file_text.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::TempWorkspace;

// One text serves for a link as the last name, a link as a folder on the way, and links that point
// inside or outside.
constexpr const char* kThroughLink = "path goes through a symbolic link";

// Runs each test once with openat2 and once with the component walk.
class ConfinedFiles : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { set_confined_walk_only(GetParam()); }
  // The switch outlives the test object, so it is put back to false; otherwise later tests in the
  // same process would run with the walk.
  void TearDown() override { set_confined_walk_only(false); }
};

// Folds content and failure into one string so that a table row needs a single expected value. The
// result is taken by value, which keeps the descriptor open until the read, of at most 1 MiB, is
// done.
std::string read_all(Result<UniqueFd> fd) {
  if (!fd) return "error: " + fd.error().message();
  auto bytes = read_descriptor(fd->get(), 1 << 20);
  return bytes ? *bytes : "error: " + bytes.error().message();
}

TEST(ConfinedNames, SplitsOnBothSeparatorsAndRefusesEscapes) {
  using Names = std::vector<std::string>;
  struct Case {
    std::string path;
    Names names;
    std::string error;
  };
  // Both slashes separate, and empty and "." parts are dropped: "./a//b/./c" gives a, b, c. ".."
  // is refused as a whole part even where the path would stay inside, as in "a/../b", while "..a"
  // and "b.." are ordinary names. The NUL case needs its explicit length of 3, or the string would
  // end after "a".
  const std::vector<Case> cases = {
      {"src/main.rs", {"src", "main.rs"}, ""},
      {"src\\main.rs", {"src", "main.rs"}, ""},
      {"./a//b/./c", {"a", "b", "c"}, ""},
      {"a/", {"a"}, ""},
      {"..a/b..", {"..a", "b.."}, ""},
      {"", {}, "path is empty"},
      {"./.", {}, "path is empty"},
      {"a/../b", {}, "path leaves the workspace"},
      {"..\\x", {}, "path leaves the workspace"},
      {"/etc/passwd", {}, "path is not relative to the workspace"},
      {"\\share\\x", {}, "path is not relative to the workspace"},
      {"C:x", {}, "path is not relative to the workspace"},
      {std::string("a\0b", 3), {}, "path contains a NUL byte"},
  };
  for (const auto& c : cases) {
    auto names = confined_names(c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(names) << c.path << ": " << names.error().message();
      EXPECT_EQ(*names, c.names) << c.path;
    } else {
      ASSERT_FALSE(names) << c.path;
      EXPECT_EQ(names.error().message(), c.error) << c.path;
    }
  }
}

TEST_P(ConfinedFiles, ReadsRegularFilesAndNoLinkBelowTheRoot) {
  TempWorkspace outside;
  outside.write_file("secret.txt", "outside");
  TempWorkspace ws;
  ws.write_file("top.txt", "top");
  ws.write_file("src/a/deep.txt", "deep");
  fs::create_symlink(outside.path("secret.txt"), ws.path("out-link.txt"));
  fs::create_symlink("top.txt", ws.path("in-link.txt"));
  fs::create_symlink(outside.root(), ws.path("out-dir"));
  fs::create_symlink("src", ws.path("in-dir"));
  // Opening a FIFO for reading normally blocks until a writer comes. None comes here, so a plain
  // open would hang the test instead of giving an error.
  ASSERT_EQ(::mkfifo(ws.path("pipe").c_str(), 0600), 0);

  struct Case {
    std::string path;
    std::string result;
  };
  // The two in- rows lead to files inside the root and are refused all the same: the rule is no
  // links, not just no escape. The last two rows give the messages of confined_names, so it is the
  // spelling that refuses them, though both name a file that exists.
  const std::vector<Case> cases = {
      {"top.txt", "top"},
      {"src/a/deep.txt", "deep"},
      {"src\\a\\deep.txt", "deep"},
      {"out-link.txt", "error: " + std::string(kThroughLink)},
      {"in-link.txt", "error: " + std::string(kThroughLink)},
      {"out-dir/secret.txt", "error: " + std::string(kThroughLink)},
      {"in-dir/a/deep.txt", "error: " + std::string(kThroughLink)},
      {"pipe", "error: not a regular file"},
      {"src", "error: not a regular file"},
      {"missing.txt", "error: No such file or directory (os error 2)"},
      {"top.txt/x", "error: Not a directory (os error 20)"},
      {"../" + outside.root().filename().string() + "/secret.txt",
       "error: path leaves the workspace"},
      {outside.path("secret.txt").string(), "error: path is not relative to the workspace"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_all(open_confined_for_reading(ws.root(), c.path)), c.result) << c.path;
  }
}

TEST_P(ConfinedFiles, WritesThroughATemporaryAndKeepsModes) {
  TempWorkspace ws;
  ws.write_file("tool.sh", "old");
  // 0751 is a mode that a newly created file would not get by chance, so finding it after the
  // write shows that it was carried over to the replacement.
  ASSERT_EQ(::chmod(ws.path("tool.sh").c_str(), 0751), 0);
  ASSERT_TRUE(write_confined_file(ws.root(), "tool.sh", "new"));
  EXPECT_EQ(ws.read_file("tool.sh"), "new");
  struct stat info {};
  ASSERT_EQ(::stat(ws.path("tool.sh").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0751u);

  // The umask belongs to the whole process. It is fixed at 022 so that a new file's 0666 becomes
  // 0644 on any machine, and restored before the assertions, which may leave the test early.
  const mode_t old_mask = ::umask(022);
  Status fresh = write_confined_file(ws.root(), "fresh.txt", "f");
  ::umask(old_mask);
  ASSERT_TRUE(fresh);
  ASSERT_EQ(::stat(ws.path("fresh.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  // Missing parents are an error unless the caller asks for them; the same kind of path succeeds
  // below with create_parents.
  Status no_parent = write_confined_file(ws.root(), "new/dir/file.txt", "x");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().message(), "No such file or directory (os error 2)");
  ASSERT_TRUE(write_confined_file(ws.root(), "new\\dir/file.txt", "x", {.create_parents = true}));
  EXPECT_EQ(ws.read_file("new/dir/file.txt"), "x");
  ASSERT_TRUE(make_confined_folders(ws.root(), "made/a/b"));
  EXPECT_TRUE(fs::is_directory(ws.path("made/a/b")));
  ASSERT_TRUE(make_confined_folders(ws.root(), "made/a"));  // existing folders are fine

  // The exact listing also shows that no temporary was left in the root.
  EXPECT_EQ(folder_names(ws.root()),
            (std::vector<std::string>{"fresh.txt", "made", "new", "tool.sh"}));
}

TEST_P(ConfinedFiles, WritesRefuseLinksAndLeaveTheirTargetsAlone) {
  TempWorkspace outside;
  outside.write_file("victim.txt", "untouched");
  TempWorkspace ws;
  ws.mkdir("folder");
  fs::create_symlink(outside.path("victim.txt"), ws.path("link.txt"));
  fs::create_symlink(outside.root(), ws.path("out-dir"));
  struct Case {
    std::string path;
    ConfinedWrite options;
    std::string error;
  };
  // The row with create_parents matters most for folders: creating "sub" through out-dir would
  // make it outside the root. The "folder" row shows that a folder is not replaced by a file.
  const std::vector<Case> cases = {
      {"link.txt", {}, kThroughLink},
      {"out-dir/victim.txt", {}, kThroughLink},
      {"out-dir/new.txt", {}, kThroughLink},
      {"out-dir/sub/new.txt", {.create_parents = true}, kThroughLink},
      {"folder", {}, "not a regular file"},
      {"../x.txt", {}, "path leaves the workspace"},
  };
  for (const auto& c : cases) {
    Status written = write_confined_file(ws.root(), c.path, "attack", c.options);
    // The error has to be checked as well as the target. A rename onto link.txt would replace the
    // link and still leave victim.txt as it was.
    ASSERT_FALSE(written) << c.path;
    EXPECT_EQ(written.error().message(), c.error) << c.path;
  }
  Status made = make_confined_folders(ws.root(), "out-dir/sub");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message(), kThroughLink);
  EXPECT_EQ(outside.read_file("victim.txt"), "untouched");
  // No new entry outside means that neither a file, a folder nor a temporary was made through the
  // link.
  EXPECT_EQ(folder_names(outside.root()), (std::vector<std::string>{"victim.txt"}));
  EXPECT_EQ(folder_names(ws.root()), (std::vector<std::string>{"folder", "link.txt", "out-dir"}));
}

TEST_P(ConfinedFiles, AFailedWriteRemovesItsTemporary) {
  TempWorkspace ws;
  ws.write_file("kept.txt", "before");
  // A file size limit makes the write fail part way, as a full disk would.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit holds for the child alone, which is why the test forks. With SIGXFSZ ignored, a
    // write past 1000 bytes fails with error 27 instead of killing the process.
    rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Of the 5000 bytes at most 1000 can be written, so the failure comes after the file has been
    // started. The child reports by exit code and leaves with _exit, so it never returns into the
    // test runner or flushes output buffers copied from the parent.
    Status written = write_confined_file(ws.root(), "kept.txt", std::string(5000, 'x'));
    ::_exit(!written && written.error().message() == "File too large (os error 27)" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED is needed too: a child killed by a signal has no exit code to go by.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ws.read_file("kept.txt"), "before");
  EXPECT_EQ(folder_names(ws.root()), (std::vector<std::string>{"kept.txt"}));
}

TEST_P(ConfinedFiles, OpensFoldersForAtCallsAndNoLinkBelowTheRoot) {
  TempWorkspace outside;
  TempWorkspace ws;
  ws.write_file("src/a.txt", "a");
  fs::create_symlink(outside.root(), ws.path("out-dir"));

  // "./" stands for the root itself here, although confined_names calls a path without any names
  // empty.
  auto root = open_confined_folder(ws.root(), "./");
  ASSERT_TRUE(root) << root.error().message();
  struct stat info {};
  EXPECT_EQ(::fstatat(root->get(), "src", &info, 0), 0);

  auto src = open_confined_folder(ws.root(), "src");
  ASSERT_TRUE(src) << src.error().message();
  // Both names are resolved against the descriptor, so the rename does not look up the path to src
  // again.
  EXPECT_EQ(::renameat(src->get(), "a.txt", src->get(), "b.txt"), 0);
  EXPECT_EQ(ws.read_file("src/b.txt"), "a");

  EXPECT_EQ(open_confined_folder(ws.root(), "out-dir").error().message(), kThroughLink);
  // The third argument asks for missing folders to be created. The link has to be refused before
  // that, or "new" would appear outside.
  EXPECT_EQ(open_confined_folder(ws.root(), "out-dir/new", true).error().message(), kThroughLink);
  EXPECT_FALSE(fs::exists(outside.path("new")));
  EXPECT_EQ(open_confined_folder(ws.root(), "src/b.txt").error().message(),
            "Not a directory (os error 20)");
  EXPECT_EQ(open_confined_folder(ws.root(), "../x").error().message(), "path leaves the workspace");

  auto made = open_confined_folder(ws.root(), "new\\deep", true);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_TRUE(fs::is_directory(ws.path("new/deep")));
  // fsync fails on a descriptor opened with O_PATH, so this shows that the folder was really
  // opened and that its entries can be flushed.
  EXPECT_EQ(::fsync(made->get()), 0);
}

TEST_P(ConfinedFiles, CreatesPrivateFilesInAnOpenedFolder) {
  TempWorkspace ws;
  ws.write_file("tx/taken.txt", "first");
  fs::create_symlink(ws.path("tx/taken.txt"), ws.path("tx/link.txt"));
  auto folder = open_confined_folder(ws.root(), "tx");
  ASSERT_TRUE(folder) << folder.error().message();
  ASSERT_TRUE(create_confined_file_at(folder->get(), "new.bin", std::string("a\0b", 3)));
  EXPECT_EQ(ws.read_file("tx/new.bin"), std::string("a\0b", 3));
  EXPECT_EQ(create_confined_file_at(folder->get(), "taken.txt", "x").error().message(),
            "File exists (os error 17)");
  // The link's target exists, but the point is that the link itself counts as a taken name and is
  // not followed; taken.txt keeps its text.
  EXPECT_EQ(create_confined_file_at(folder->get(), "link.txt", "x").error().message(),
            "File exists (os error 17)");
  EXPECT_EQ(ws.read_file("tx/taken.txt"), "first");
  // A name with a separator, or "..", would be resolved by an at call and could reach beyond the
  // opened folder, so just one plain name is accepted. Both kinds of slash count.
  for (const char* name : {"", "..", "a/b", "a\\b"}) {
    EXPECT_EQ(create_confined_file_at(folder->get(), name, "x").error().message(),
              "not a single file name")
        << name;
  }
}

// Another thread keeps exchanging a file for a link to a file outside, and a folder for a link to
// a folder outside. In ten seconds of reads the outside text must never come back.
TEST_P(ConfinedFiles, SwapRaceNeverReadsOutside) {
  TempWorkspace outside;
  outside.write_file("file.txt", "outside");
  TempWorkspace ws;
  ws.write_file("file.txt", "inside");
  ws.write_file("dir/file.txt", "inside");
  fs::create_symlink(outside.path("file.txt"), ws.path("file-link"));
  fs::create_symlink(outside.root(), ws.path("dir-link"));

  std::atomic<bool> done{false};
  std::atomic<long> swaps{0};
  // RENAME_EXCHANGE swaps two names in one atomic step, so file.txt and dir exist at every moment,
  // as the real entry or as the link. A refused read thus comes from meeting a link and not from a
  // gap between two renames.
  std::thread swapper([&] {
    while (!done.load()) {
      for (const char* pair : {"file", "dir"}) {
        const std::string name = std::string(pair) == "file" ? "file.txt" : "dir";
        ::renameat2(AT_FDCWD, ws.path(name).c_str(), AT_FDCWD,
                    ws.path(std::string(pair) + "-link").c_str(), RENAME_EXCHANGE);
      }
      swaps.fetch_add(1);
    }
  });
  long inside = 0;
  long outside_reads = 0;
  long refused = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    for (const char* path : {"file.txt", "dir/file.txt"}) {
      auto entry = read_context_file(ws.root(), 100, path);
      if (!entry) {
        ++refused;
      } else if (entry->content == "outside") {
        ++outside_reads;
      } else {
        ++inside;
      }
    }
  }
  // The flag has to be set before the join, since the swapper loops until it sees it.
  done = true;
  swapper.join();
  EXPECT_EQ(outside_reads, 0);
  // These counts show that the race took place. If the exchanges failed, no link would ever stand
  // at the paths read and refused would stay 0.
  EXPECT_GT(inside, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(swaps.load(), 0);
  std::printf("swap race (%s): %ld reads inside, %ld refused, %ld outside, %ld swaps\n",
              GetParam() ? "openat walk" : "openat2", inside, refused, outside_reads, swaps.load());
}

// The suffix ends up in the test name, so a failure tells which way of resolving broke: false is
// Openat2, true is Walk.
INSTANTIATE_TEST_SUITE_P(Resolution, ConfinedFiles, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Walk") : std::string("Openat2");
                         });

}  // namespace
}  // namespace vy
