#include "core/git_ops/staging.h"

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "staging_recovery.h"
#include "support/scoped_env.h"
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

std::string error_text(const Result<StagingOutcome>& outcome) {
  return outcome ? "" : outcome.error().message();
}

TEST(Staging, WritesAndRemovesAsOneTransaction) {
  TempWorkspace ws;
  ws.write_file("src/a.rs", "old a");
  ws.write_file("gone.txt", "bye");
  ws.write_file("a.txt", "top");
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
  EXPECT_EQ(ws.read_file("new/deep/b.rs"), std::string("b\xff\x00raw", 7));
  EXPECT_EQ(ws.read_file("__backup/a.txt"), "staged");
  EXPECT_EQ(ws.read_file("a.txt"), "replaced");
  EXPECT_FALSE(ws.exists("gone.txt"));
  EXPECT_TRUE(leftovers(ws).empty());  // no backup stays anywhere

  // A name that is not UTF-8 keeps its bytes on disk; only its key is text.
  auto odd = apply_staged_writes(ws.root(), {write("odd/bad\xff.rs", "odd")});
  ASSERT_TRUE(odd) << odd.error().chain_text();
  EXPECT_EQ(odd->written, (std::vector<std::string>{"odd/bad\xEF\xBF\xBD.rs"}));
  EXPECT_EQ(ws.read_file("odd/bad\xff.rs"), "odd");

  TempWorkspace empty;
  auto none = apply_staged_writes(empty.root(), {});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, StagingOutcome{});
  EXPECT_TRUE(fs::is_directory(empty.path(".ostrel-staging")));
  EXPECT_TRUE(leftovers(empty).empty());

  TempWorkspace removals;
  removals.write_file("x/y.txt", "y");
  ASSERT_TRUE(apply_staged_writes(removals.root(), {removal("x/y.txt"), removal("p/q/r.txt")}));
  EXPECT_FALSE(removals.exists("p"));
  EXPECT_FALSE(removals.exists("x/y.txt"));
}

TEST(Staging, RefusalsBeforeTheCommit) {
  TempWorkspace outside;
  TempWorkspace ws;
  ws.write_file("keep.txt", "keep");
  ws.mkdir(".git");
  fs::create_symlink(outside.root(), ws.path("out"));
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
      {{write(std::string("a\0b", 3), "")},
       "NUL bytes are not allowed in paths: " + std::string("a\0b", 3)},
      {{write("src/a.rs", "1"), write("src\\a.rs", "2")},
       "path named twice in the change set: src/a.rs"},
      {{write("one/1.txt", "1"), write("two/2.txt", "2"), write("../3.txt", "3")},
       "parent dir segments are not allowed: ../3.txt"},
  };
  for (const auto& c : cases) {
    auto copy = c.changes;
    EXPECT_EQ(error_text(apply_staged_writes(ws.root(), std::move(copy))), c.error);
  }
  EXPECT_TRUE(fs::is_empty(outside.root()));
  EXPECT_EQ(ws.read_file("keep.txt"), "keep");
  EXPECT_FALSE(ws.exists("one/1.txt"));
  EXPECT_TRUE(fs::is_directory(ws.path("one")));  // parent folders made while staging stay
  EXPECT_TRUE(leftovers(ws).empty());
  EXPECT_EQ(error_text(apply_staged_writes(ws.path("missing"), {})),
            "failed to canonicalize root: " + ws.path("missing").string());
}

TEST(Staging, AFolderInTheWayUndoesWhatWasCommitted) {
  TempWorkspace ws;
  ws.write_file("a.txt", "old a");
  ws.mkdir("blocked");
  auto outcome = apply_staged_writes(
      ws.root(), {write("a.txt", "new a"), write("fresh/b.txt", "b"), write("blocked", "c")});
  EXPECT_EQ(error_text(outcome), "cannot overwrite directory: blocked");
  EXPECT_EQ(ws.read_file("a.txt"), "old a");
  EXPECT_FALSE(ws.exists("fresh/b.txt"));
  EXPECT_TRUE(fs::is_directory(ws.path("fresh")));
  EXPECT_TRUE(fs::is_directory(ws.path("blocked")));
  EXPECT_TRUE(leftovers(ws).empty());
}

// Fails the moves whose 1-based numbers are listed, with EIO.
StagingHooks failing_moves(std::vector<int> numbers, int& count) {
  return {[numbers, &count](int from_dir, const char* from, int to_dir, const char* to) {
    if (std::find(numbers.begin(), numbers.end(), ++count) != numbers.end()) {
      errno = EIO;
      return -1;
    }
    return ::renameat(from_dir, from, to_dir, to);
  }};
}

TEST(Staging, AFailedCommitIsUndone) {
  TempWorkspace ws;
  ws.write_file("a.txt", "old a");
  int moves = 0;
  // Moves: backup a (1), commit a (2), commit b (3), backup c (4), commit c (5).
  ws.write_file("c.txt", "old c");
  auto outcome = apply_staged_writes(
      ws.root(), {write("a.txt", "new a"), write("dir/b.txt", "new b"), write("c.txt", "new c")},
      failing_moves({5}, moves));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message(), "failed to commit c.txt");
  EXPECT_EQ(outcome.error().chain_text(),
            "failed to commit c.txt: Input/output error (os error 5)");
  EXPECT_EQ(ws.read_file("a.txt"), "old a");
  EXPECT_FALSE(ws.exists("dir/b.txt"));
  EXPECT_TRUE(fs::is_directory(ws.path("dir")));
  EXPECT_EQ(ws.read_file("c.txt"), "old c");
  EXPECT_TRUE(leftovers(ws).empty());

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
  // backup a (1), commit a (2), backup b (3), commit b (4), backup c (5), commit c (6) fails;
  // the undo moves c (7), b (8) fails, a (9).
  auto outcome = apply_staged_writes(
      ws.root(), {write("a.txt", "new a"), write("b.txt", "new b"), write("c.txt", "new c")},
      failing_moves({6, 8}, moves));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(moves, 9);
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

  EXPECT_TRUE(test::recover_staging_folder(tx));
  EXPECT_EQ(ws.read_file("b.txt"), "old b");
  EXPECT_TRUE(leftovers(ws).empty());
}

TEST(StagingKeysAndPaths, Table) {
  EXPECT_EQ(staging_key("./src\\a.rs"), "src/a.rs");
  EXPECT_EQ(staging_key("C:\\x\\y"), "x/y");
  EXPECT_EQ(staging_key("//share//a/./b"), "share/a/b");
  EXPECT_EQ(staging_key("bad\xff.rs"), "bad\xEF\xBF\xBD.rs");
  EXPECT_TRUE(validate_edit_path("./a/.b/c"));
  EXPECT_TRUE(validate_edit_path("a..b/c"));
  EXPECT_EQ(validate_edit_path("x\\..\\y").error().message(),
            "parent dir segments are not allowed: x\\..\\y");
  EXPECT_EQ(validate_edit_path("\\\\srv\\share").error().message(),
            "absolute paths are not allowed: \\\\srv\\share");
}

// The workspace before and after the set: 120 files replaced, 60 new in new folders, 20 removed.
struct CrashSet {
  std::map<std::string, std::optional<std::string>> before;
  std::map<std::string, std::optional<std::string>> after;
  std::vector<StagedChange> changes;
};

CrashSet crash_set() {
  CrashSet set;
  for (int i = 0; i < 120; ++i) {
    const std::string path = "src/m" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".rs";
    set.before[path] = "old " + std::to_string(i) + std::string(2000, 'o');
    set.after[path] = "new " + std::to_string(i) + std::string(3000, 'n');
    set.changes.push_back(write(path, *set.after[path]));
  }
  for (int i = 0; i < 60; ++i) {
    const std::string path = "gen/g" + std::to_string(i % 5) + "/n" + std::to_string(i) + ".rs";
    set.before[path] = std::nullopt;
    set.after[path] = "created " + std::to_string(i);
    set.changes.push_back(write(path, *set.after[path]));
  }
  for (int i = 0; i < 20; ++i) {
    const std::string path = "old/r" + std::to_string(i) + ".txt";
    set.before[path] = "doomed " + std::to_string(i);
    set.after[path] = std::nullopt;
    set.changes.push_back(removal(path));
  }
  return set;
}

bool workspace_matches(const TempWorkspace& ws,
                       const std::map<std::string, std::optional<std::string>>& state) {
  for (const auto& [path, contents] : state) {
    if (!contents) {
      if (ws.exists(path)) return false;
      continue;
    }
    std::FILE* file = std::fopen(ws.path(path).c_str(), "rb");
    if (file == nullptr) return false;
    std::string text;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, got);
    std::fclose(file);
    if (text != *contents) return false;
  }
  return true;
}

// A child applies the set and is killed with SIGKILL: at a random moment of the whole
// transaction in even rounds, at a random moment after its first rename (the commit phase) in odd
// rounds. Round 0 runs to its end to measure both spans.
TEST(Staging, KilledAtRandomMomentsLeavesOldNewOrAnUndoableFolder) {
  // tmpfs keeps the rounds fast; what is tested is the order of the steps, not the disk.
  test::ScopedEnv tmp;
  if (fs::is_directory("/dev/shm")) tmp.set("TMPDIR", "/dev/shm");
  const CrashSet set = crash_set();
  std::mt19937 random(std::random_device{}());
  int old_count = 0, new_count = 0, recovered = 0, unplanned = 0;
  long whole_micros = 0, commit_micros = 0;
  auto micros_since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempWorkspace ws("vy-staging-crash");
    for (const auto& [path, contents] : set.before) {
      if (contents) ws.write_file(path, *contents);
    }
    int first_move[2];
    ASSERT_EQ(::pipe(first_move), 0);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(first_move[0]);
      bool told = false;
      StagingHooks hooks{[&](int from_dir, const char* from, int to_dir, const char* to) {
        if (!told) {
          told = true;
          (void)!::write(first_move[1], "m", 1);
        }
        return ::renameat(from_dir, from, to_dir, to);
      }};
      auto outcome = apply_staged_writes(ws.root(), set.changes, hooks);
      ::_exit(outcome ? 0 : 1);
    }
    ::close(first_move[1]);
    const bool in_commit = round % 2 == 1;
    char byte = 0;
    std::chrono::steady_clock::time_point committing = started;
    if (round == 0 || in_commit) {
      ASSERT_EQ(::read(first_move[0], &byte, 1), 1);
      committing = std::chrono::steady_clock::now();
    }
    if (round > 0) {
      const long span = in_commit ? commit_micros : whole_micros;
      std::uniform_int_distribution<long> moment(0, span * 11 / 10);
      ::usleep(static_cast<useconds_t>(moment(random)));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(first_move[0]);
    if (round == 0) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      whole_micros = micros_since(started);
      commit_micros = micros_since(committing);
    }

    std::vector<std::string> folders = leftovers(ws);
    ASSERT_LE(folders.size(), 1u);
    if (folders.empty()) {
      const bool all_old = workspace_matches(ws, set.before);
      const bool all_new = workspace_matches(ws, set.after);
      EXPECT_TRUE(all_old || all_new);
      all_old ? ++old_count : ++new_count;
      continue;
    }
    if (test::recover_staging_folder(ws.path(".ostrel-staging/" + folders[0]))) {
      EXPECT_TRUE(workspace_matches(ws, set.before));
      ++recovered;
    } else {
      // Killed while staging (nothing changed yet) or while clearing a finished transaction.
      EXPECT_TRUE(workspace_matches(ws, set.before) || workspace_matches(ws, set.after));
      ++unplanned;
    }
  }
  std::printf(
      "killed transactions: %d all old, %d all new, %d undone from their plan, %d without a plan "
      "(whole %ld us, commit phase %ld us)\n",
      old_count, new_count, recovered, unplanned, whole_micros, commit_micros);
  EXPECT_GT(recovered, 0);
}

}  // namespace
}  // namespace vy
