/*
 * Runs apply_staged_writes on real temporary workspaces and checks both the returned outcome and
 * what is left on disk. Small builders make the change sets, and a hook that fails chosen renames
 * drives a commit into its undo. A change set passes the refusal checks, then the backup and
 * commit moves, and after a failure the undo. One test leaves a half-undone transaction folder
 * behind and hands it to recover_interrupted_applies; a table at the end covers the path helpers
 * alone.
 */
#include "core/git_ops/staging.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/git_ops/staging_recovery.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::TempWorkspace;

StagedChange write(std::string path, std::string contents) {
  return {std::move(path), std::move(contents), false};
}
StagedChange removal(std::string path) {
  return {std::move(path), "", true};
}

std::vector<std::string> leftovers(const TempWorkspace& ws) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(ws.path(".ostrel-staging"), error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Success maps to an empty text, so a case that expects a refusal fails its comparison when the
// apply goes through.
std::string error_text(const Result<StagingOutcome>& outcome) {
  return outcome ? "" : outcome.error().message();
}

TEST(Staging, WritesAndRemovesAsOneTransaction) {
  TempWorkspace ws;
  ws.write_file("src/a.rs", "old a");
  ws.write_file("gone.txt", "bye");
  ws.write_file("a.txt", "top");
  // Removing never-there.txt is no error, and the path is left out of the deleted list. The file
  // __backup/a.txt is staged together with a replaced a.txt because backups lie under a __backup
  // folder in the transaction, and the two must not collide.
  auto outcome = apply_staged_writes(
      ws.root(),
      {write("./src\\a.rs", "new a"), write("new/deep/b.rs", std::string("b\xff\x00raw", 7)),
       removal("gone.txt"), removal("never-there.txt"), write("__backup/a.txt", "staged"),
       write("a.txt", "replaced")});
  ASSERT_TRUE(outcome) << outcome.error().chain_text();
  EXPECT_EQ(outcome->written,
            (std::vector<std::string>{"src/a.rs", "new/deep/b.rs", "__backup/a.txt", "a.txt"}));
  EXPECT_EQ(outcome->deleted, (std::vector<std::string>{"gone.txt"}));
  EXPECT_EQ(ws.read_file("src/a.rs"), "new a");
  // The explicit length keeps the bytes after the embedded NUL: b, 0xff, 0x00, r, a, w and the
  // literal's own terminator make 7, so handling that stops at a NUL would show here.
  EXPECT_EQ(ws.read_file("new/deep/b.rs"), std::string("b\xff\x00raw", 7));
  EXPECT_EQ(ws.read_file("__backup/a.txt"), "staged");
  EXPECT_EQ(ws.read_file("a.txt"), "replaced");
  EXPECT_FALSE(ws.exists("gone.txt"));
  EXPECT_FALSE(ws.exists(".ostrel-staging"));  // no backup stays anywhere, no folder either

  // A name that is not UTF-8 keeps its bytes on disk; only its key is text.
  auto odd = apply_staged_writes(ws.root(), {write("odd/bad\xff.rs", "odd")});
  ASSERT_TRUE(odd) << odd.error().chain_text();
  EXPECT_EQ(odd->written, (std::vector<std::string>{"odd/bad\xEF\xBF\xBD.rs"}));
  EXPECT_EQ(ws.read_file("odd/bad\xff.rs"), "odd");

  TempWorkspace empty;
  auto none = apply_staged_writes(empty.root(), {});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, StagingOutcome{});
  EXPECT_FALSE(empty.exists(".ostrel-staging"));

  TempWorkspace removals;
  removals.write_file("x/y.txt", "y");
  // Neither p nor p/q exists, and a removal must not create the parents of a path it does not
  // find.
  ASSERT_TRUE(apply_staged_writes(removals.root(), {removal("x/y.txt"), removal("p/q/r.txt")}));
  EXPECT_FALSE(removals.exists("p"));
  EXPECT_FALSE(removals.exists("x/y.txt"));
  EXPECT_FALSE(removals.exists(".ostrel-staging"));
}

TEST(Staging, RefusalsBeforeTheCommit) {
  TempWorkspace outside;
  TempWorkspace ws;
  ws.write_file("keep.txt", "keep");
  ws.mkdir(".git");
  ws.mkdir("src");
  // The link out leads to a second temporary folder, so a check of the text alone would let
  // out/evil.txt through. The link inner stays inside and gives src a second name.
  fs::create_symlink(outside.root(), ws.path("out"));
  fs::create_symlink("src", ws.path("inner"));
  // Messages quote the path as given, except for duplicates, which show the key: src\a.rs is
  // reported as src/a.rs. The inner/a.rs case needs links to be followed before paths are
  // compared. Reserved folder names match in any letter case and below the top folder too. The
  // last set puts two good writes ahead of the bad one.
  const struct {
    std::vector<StagedChange> changes;
    std::string error;
  } cases[] = {
      {{write("a/../b.txt", "")}, "parent dir segments are not allowed: a/../b.txt"},
      {{write("/etc/passwd", "")}, "absolute paths are not allowed: /etc/passwd"},
      {{write("\\x", "")}, "absolute paths are not allowed: \\x"},
      {{write("C:x", "")}, "absolute paths are not allowed: C:x"},
      {{write("out/evil.txt", "")}, "path resolves outside the workspace: out/evil.txt"},
      {{removal("out/secret.txt")}, "path resolves outside the workspace: out/secret.txt"},
      {{write(".git/hooks/pre-commit", "")},
       "writes into .git are not allowed: .git/hooks/pre-commit"},
      {{write(".ostrel/task_journal.json", "")},
       "writes into the IDE's own folders are not allowed: .ostrel/task_journal.json"},
      {{removal("a\\.OSTREL-Staging\\tx-AAAAAA")},
       "writes into the IDE's own folders are not allowed: a\\.OSTREL-Staging\\tx-AAAAAA"},
      {{write(std::string("a\0b", 3), "")},
       "NUL bytes are not allowed in paths: " + std::string("a\0b", 3)},
      {{write("src/a.rs", "1"), write("src\\a.rs", "2")},
       "path named twice in the change set: src/a.rs"},
      {{write("src/a.rs", "1"), removal("inner/a.rs")},
       "path named twice in the change set: inner/a.rs"},
      {{write("one/1.txt", "1"), write("two/2.txt", "2"), write("../3.txt", "3")},
       "parent dir segments are not allowed: ../3.txt"},
  };
  for (const auto& c : cases) {
    auto copy = c.changes;
    EXPECT_EQ(error_text(apply_staged_writes(ws.root(), std::move(copy))), c.error);
  }
  EXPECT_TRUE(fs::is_empty(outside.root()));
  EXPECT_EQ(ws.read_file("keep.txt"), "keep");
  EXPECT_FALSE(ws.exists("one"));  // nothing in the workspace is made before the commit
  EXPECT_FALSE(ws.exists(".ostrel-staging"));
  EXPECT_EQ(error_text(apply_staged_writes(ws.path("missing"), {})),
            "failed to canonicalize root: " + ws.path("missing").string());
}

// The undo also removes the folders the commit made for new files, and only those.
TEST(Staging, AFolderInTheWayUndoesWhatWasCommitted) {
  TempWorkspace ws;
  ws.write_file("a.txt", "old a");
  ws.mkdir("blocked");
  ws.mkdir("src/empty");
  // The blocked path comes last, so the writes before it are already in place when the directory
  // is met. src/empty was there before and is empty again after the undo; a cleanup that dropped
  // every empty parent would take it as well.
  auto outcome =
      apply_staged_writes(ws.root(), {write("a.txt", "new a"), write("fresh/deep/b.txt", "b"),
                                      write("fresh/c.txt", "c"), write("src/empty/new/d.txt", "d"),
                                      write("blocked", "c")});
  EXPECT_EQ(error_text(outcome), "cannot overwrite directory: blocked");
  EXPECT_EQ(ws.read_file("a.txt"), "old a");
  EXPECT_FALSE(ws.exists("fresh"));
  EXPECT_FALSE(ws.exists("src/empty/new"));
  EXPECT_TRUE(fs::is_directory(ws.path("src/empty")));
  EXPECT_TRUE(fs::is_directory(ws.path("blocked")));
  EXPECT_FALSE(ws.exists(".ostrel-staging"));
}

// The new file of a replaced target takes its mode bits and owner; a link inside the workspace is
// written through and stays a link, and a removal takes the link away, never the file it names.
TEST(Staging, TargetsKeepTheirModeOwnerAndLinks) {
  TempWorkspace ws;
  // fs::perms::mask covers 07777, so the set-group-ID bit of 02775 is compared along with the nine
  // rwx bits.
  const auto mode_of = [&](const char* path) {
    return fs::status(ws.path(path)).permissions() & fs::perms::mask;
  };
  const struct {
    const char* path;
    fs::perms mode;
  } files[] = {{"tools/run.sh", fs::perms(0755)},
               {"secret.txt", fs::perms(0600)},
               {"read-only.txt", fs::perms(0444)},
               {"shared.txt", fs::perms(02775)}};
  for (const auto& file : files) {
    ws.write_file(file.path, "old");
    fs::permissions(ws.path(file.path), file.mode);
  }
  fs::create_directories(ws.path("bin"));
  fs::create_symlink("../tools/run.sh", ws.path("bin/run"));
  ws.write_file("doc.txt", "the document");
  fs::create_symlink("doc.txt", ws.path("doc-link"));
  // Giving a file to another user needs root, so the owner is checked only then; the mode checks
  // run for every user.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(ws.path("secret.txt").c_str(), 4242, 4343), 0);
  }

  // The 0444 target can be replaced because a rename needs write permission on the folder, not on
  // the file.
  auto outcome = apply_staged_writes(
      ws.root(), {write("bin/run", "#!/bin/sh\necho new\n"), write("secret.txt", "new secret"),
                  write("read-only.txt", "new"), write("shared.txt", "new"),
                  write("fresh.txt", "fresh"), removal("doc-link")});
  ASSERT_TRUE(outcome) << outcome.error().chain_text();
  EXPECT_EQ(outcome->deleted, (std::vector<std::string>{"doc-link"}));
  EXPECT_TRUE(fs::is_symlink(ws.path("bin/run")));
  EXPECT_EQ(fs::read_symlink(ws.path("bin/run")), "../tools/run.sh");
  EXPECT_EQ(ws.read_file("tools/run.sh"), "#!/bin/sh\necho new\n");
  for (const auto& file : files) EXPECT_EQ(mode_of(file.path), file.mode) << file.path;
  EXPECT_EQ(ws.read_file("secret.txt"), "new secret");
  // The umask can only be read by setting it, so the second call puts the old value back at once.
  // With 022 the new file is expected to have 0666 & ~022 = 0644.
  const mode_t umask = ::umask(0);
  ::umask(umask);
  EXPECT_EQ(mode_of("fresh.txt"), fs::perms(0666 & ~umask));
  EXPECT_FALSE(fs::exists(fs::symlink_status(ws.path("doc-link"))));
  EXPECT_EQ(ws.read_file("doc.txt"), "the document");
  if (root) {
    struct stat info {};
    ASSERT_EQ(::stat(ws.path("secret.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4242u);
    EXPECT_EQ(info.st_gid, 4343u);
  }
}

// Fails the moves whose 1-based numbers are listed, with EIO.
StagingHooks failing_moves(std::vector<int> numbers, int& count) {
  // The count goes up on each call, failed ones included. It is held by reference, so the caller's
  // int must outlive the hooks. RENAME_NOREPLACE makes a move onto an existing name fail with
  // EEXIST, so a step whose target is still occupied is noticed.
  return {[numbers, &count](int from_dir, const char* from, int to_dir, const char* to) {
            if (std::find(numbers.begin(), numbers.end(), ++count) != numbers.end()) {
              errno = EIO;
              return -1;
            }
            return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
          },
          {}};
}

TEST(Staging, AFailedCommitIsUndone) {
  TempWorkspace ws;
  ws.write_file("a.txt", "old a");
  int moves = 0;
  // Moves: backup a (1), commit a (2), commit b (3), backup c (4), commit c (5).
  ws.write_file("c.txt", "old c");
  // Only move 5 is listed, so the moves of the undo, numbered from 6, go through. b.txt is new and
  // has no backup: undoing it means taking away the file and its folder dir.
  auto outcome = apply_staged_writes(
      ws.root(), {write("a.txt", "new a"), write("dir/b.txt", "new b"), write("c.txt", "new c")},
      failing_moves({5}, moves));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "failed to commit c.txt");
  EXPECT_EQ(outcome.error().chain_text(),
            "failed to commit c.txt: Input/output error (os error 5)");
  EXPECT_EQ(ws.read_file("a.txt"), "old a");
  EXPECT_FALSE(ws.exists("dir"));
  EXPECT_EQ(ws.read_file("c.txt"), "old c");
  EXPECT_FALSE(ws.exists(".ostrel-staging"));

  // The count runs on across calls, so it is reset to make number 1 the backup of a.txt. When that
  // fails nothing has been committed yet.
  moves = 0;
  EXPECT_EQ(
      error_text(apply_staged_writes(ws.root(), {write("a.txt", "x")}, failing_moves({1}, moves))),
      "failed to backup a.txt");
  EXPECT_EQ(ws.read_file("a.txt"), "old a");
}

TEST(Staging, AFailedUndoKeepsTheTransactionFolder) {
  TempWorkspace ws;
  for (const char* name : {"a", "b", "c"})
    ws.write_file(std::string(name) + ".txt", std::string("old ") + name);
  int moves = 0;
  // backup a (1), commit a (2), backup b (3), commit b (4), backup c (5), commit c (6) fails; the
  // undo puts back c's backup (7), takes b's new file back (8, fails, so b stays as committed),
  // takes a's back (9) and puts back its backup (10).
  auto outcome = apply_staged_writes(
      ws.root(), {write("a.txt", "new a"), write("b.txt", "new b"), write("c.txt", "new c")},
      failing_moves({6, 8}, moves));
  ASSERT_FALSE(outcome);
  // Ten moves show that the undo goes on after its failed step 8, or a.txt would not be put back.
  EXPECT_EQ(moves, 10);
  const std::vector<std::string> kept = leftovers(ws);
  ASSERT_EQ(kept.size(), 1u);
  const fs::path tx = ws.path(".ostrel-staging/" + kept[0]);
  EXPECT_EQ(
      outcome.error().message(),
      "failed to commit c.txt; the undo failed, the earlier files are kept in " + tx.string());
  EXPECT_EQ(ws.read_file("a.txt"), "old a");
  EXPECT_EQ(ws.read_file("b.txt"), "new b");  // left as committed, never removed
  EXPECT_EQ(ws.read_file("c.txt"), "old c");
  EXPECT_EQ(ws.read_file(".ostrel-staging/" + kept[0] + "/__backup/b.txt"), "old b");

  // The next recovery finishes the undo from the folder.
  const StagingRecovery recovery = recover_interrupted_applies(ws.root());
  // Only b.txt is left to restore, as the backups of c.txt and a.txt went back in moves 7 and 10.
  // The one transaction folder counts as one rollback.
  EXPECT_EQ(recovery.restored_files, 1u);
  EXPECT_EQ(recovery.rolled_back, 1u);
  EXPECT_EQ(ws.read_file("b.txt"), "old b");
  EXPECT_FALSE(ws.exists(".ostrel-staging"));
}

TEST(StagingKeysAndPaths, Table) {
  // staging_key refuses none of these: it drops the drive, leading and doubled slashes and .
  // segments, so C:\x\y becomes x/y. A key therefore does not tell whether its path was allowed;
  // validate_edit_path has to see the path as given.
  EXPECT_EQ(staging_key("./src\\a.rs"), "src/a.rs");
  EXPECT_EQ(staging_key("C:\\x\\y"), "x/y");
  EXPECT_EQ(staging_key("//share//a/./b"), "share/a/b");
  EXPECT_EQ(staging_key("bad\xff.rs"), "bad\xEF\xBF\xBD.rs");
  EXPECT_TRUE(validate_edit_path("./a/.b/c"));
  // Only a whole segment equal to .. is a parent step; dots inside a name such as a..b pass.
  EXPECT_TRUE(validate_edit_path("a..b/c"));
  EXPECT_EQ(validate_edit_path("x\\..\\y").error().message(),
            "parent dir segments are not allowed: x\\..\\y");
  EXPECT_EQ(validate_edit_path("\\\\srv\\share").error().message(),
            "absolute paths are not allowed: \\\\srv\\share");
}

}  // namespace
}  // namespace vy
