// A child process applies a 200-file change set and is killed with SIGKILL partway; the recovery
// that the next open or apply runs must leave every target with its old bytes (or all with their
// new ones, where the commit had ended), none of the folders made for new files (or all of them),
// no transaction folder and a log line, and the same set must then apply. One test stops the child
// at every step of the transaction in turn; the other at random moments (VY_STAGING_KILL_ROUNDS
// rounds, 60 unless set, with the counts printed).
//
// The rounds run one after another in one workspace: the child of each round applies the set to
// what the recovery of the round before left, so every round also shows that the set applies
// again (its child gets past staging and the plan to its own stopping point, which a refused
// apply never would); the workspace is laid out afresh only after a round that found the set
// committed, and a last apply runs the set to its end.
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/git_ops/staging.h"
#include "core/git_ops/staging_recovery.h"
#include "staging_child.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::TempWorkspace;

using FileStates = std::map<std::string, std::optional<std::string>>;

// The workspace before and after the set: 120 files replaced, 60 new in new folders, 20 removed.
struct KillSet {
  FileStates before;
  FileStates after;
  std::vector<StagedChange> changes;
  int moves = 0;    // renames of the commit: a backup and a commit per replaced file, one per other
  int folders = 6;  // made by the commit: gen and its five
};

KillSet kill_set() {
  KillSet set;
  for (int i = 0; i < 120; ++i) {
    const std::string path = "src/m" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".rs";
    set.before[path] = "old " + std::to_string(i) + std::string(20, 'o');
    set.after[path] = "new " + std::to_string(i) + std::string(30, 'n');
    set.changes.push_back({path, *set.after[path], false});
    set.moves += 2;
  }
  for (int i = 0; i < 60; ++i) {
    const std::string path = "gen/g" + std::to_string(i % 5) + "/n" + std::to_string(i) + ".rs";
    set.before[path] = std::nullopt;
    set.after[path] = "created " + std::to_string(i);
    set.changes.push_back({path, *set.after[path], false});
    ++set.moves;
  }
  for (int i = 0; i < 20; ++i) {
    const std::string path = "old/r" + std::to_string(i) + ".txt";
    set.before[path] = "doomed " + std::to_string(i);
    set.after[path] = std::nullopt;
    set.changes.push_back({path, "", true});
    ++set.moves;
  }
  return set;
}

void lay_out(const TempWorkspace& ws, const FileStates& state) {
  for (const auto& [path, contents] : state) {
    if (contents) ws.write_file(path, *contents);
  }
}

bool workspace_matches(const TempWorkspace& ws, const FileStates& state) {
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

// What a killed child left below .ostrel-staging.
enum class Left { Nothing, NotBegun, Planned, Committed };

Left what_is_left(const TempWorkspace& ws) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(ws.path(".ostrel-staging"), error)) {
    if (fs::exists(entry.path() / "plan.json")) return Left::Planned;
    if (fs::exists(entry.path() / "committed.json")) return Left::Committed;
    return Left::NotBegun;
  }
  return Left::Nothing;
}

// The rounds' shared workspace, always holding the old files when a round starts.
class KillRounds {
 public:
  KillRounds(const KillSet& set, LogCapture& log) : set_(set), log_(log) {}

  const TempWorkspace& workspace() {
    if (!ws_) {
      ws_ = std::make_unique<TempWorkspace>("vy-staging-kill");
      lay_out(*ws_, set_.before);
    }
    return *ws_;
  }

  // After a kill: what the child left, the recovery, and what the recovery left.
  void recover(std::optional<bool> expect_new) {
    const TempWorkspace& ws = *ws_;
    const Left left = what_is_left(ws);
    ++left_[static_cast<int>(left)];
    (void)log_.take();
    (void)recover_interrupted_applies(ws.root());
    const bool logged = log_.took_line_with(".ostrel-staging/tx-");
    const bool all_old = workspace_matches(ws, set_.before);
    const bool all_new = !all_old && workspace_matches(ws, set_.after);
    EXPECT_TRUE(all_old || all_new);
    EXPECT_FALSE(ws.exists(".ostrel-staging"));
    EXPECT_EQ(ws.exists("gen"), all_new);  // the new files' folders go with them
    EXPECT_EQ(logged, left != Left::Nothing);
    if (left == Left::Planned) {
      EXPECT_TRUE(all_old);
    }
    if (left == Left::Committed) {
      EXPECT_TRUE(all_new);
    }
    if (expect_new) {
      EXPECT_EQ(all_new, *expect_new);
    }
    all_old ? ++old_files_ : all_new ? ++new_files_ : ++failures_;
    if (!all_old) ws_.reset();
  }

  // The set applied to its end once more.
  void apply_to_the_end() {
    const TempWorkspace& ws = workspace();
    auto applied = apply_staged_writes(ws.root(), set_.changes);
    ASSERT_TRUE(applied) << applied.error().chain_text();
    EXPECT_TRUE(workspace_matches(ws, set_.after));
    EXPECT_FALSE(ws.exists(".ostrel-staging"));
  }

  int old_files() const { return old_files_; }
  int new_files() const { return new_files_; }
  int failures() const { return failures_; }
  int left(Left kind) const { return left_[static_cast<int>(kind)]; }

 private:
  const KillSet& set_;
  LogCapture& log_;
  std::unique_ptr<TempWorkspace> ws_;
  int old_files_ = 0;
  int new_files_ = 0;
  int failures_ = 0;
  int left_[4] = {};
};

// tmpfs keeps the rounds fast; what is tested is the order of the steps, not the disk.
void use_memory_temp(test::ScopedEnv& env) {
  if (fs::is_directory("/dev/shm")) env.set("TMPDIR", "/dev/shm");
}

TEST(StagingKill, AtEveryStepOfTheTransaction) {
  test::ScopedEnv env;
  use_memory_temp(env);
  const KillSet set = kill_set();
  int steps = 0;
  {
    TempWorkspace ws("vy-staging-kill");
    lay_out(ws, set.before);
    StagingHooks counting;
    counting.step = [&steps] { ++steps; };
    ASSERT_TRUE(apply_staged_writes(ws.root(), set.changes, counting));
  }
  // Before and after the plan, after each move and each folder made, before and after the commit
  // mark, after the clean-up. A kill between the commit's making gen and gen/g0 must leave no gen.
  ASSERT_EQ(steps, set.moves + set.folders + 5);
  const int commit_mark = set.moves + set.folders + 4;  // the first step that finds it marked

  // Two workspaces take turns, so two children run at once.
  LogCapture log;
  KillRounds lanes[2] = {KillRounds(set, log), KillRounds(set, log)};
  for (int first = 1; first <= steps; first += 2) {
    pid_t children[2] = {-1, -1};
    for (int lane = 0; lane < 2 && first + lane <= steps; ++lane) {
      children[lane] = test::start_apply_child(lanes[lane].workspace().root(), set.changes,
                                               test::kill_at_step(first + lane));
    }
    for (int lane = 0; lane < 2 && first + lane <= steps; ++lane) {
      const int k = first + lane;
      SCOPED_TRACE("killed at step " + std::to_string(k));
      const int status = test::wait_child(children[lane]);
      ASSERT_TRUE(test::killed(status)) << status;
      lanes[lane].recover(k >= commit_mark);
    }
  }
  EXPECT_EQ(lanes[0].old_files() + lanes[1].old_files(), commit_mark - 1);
  EXPECT_EQ(lanes[0].new_files() + lanes[1].new_files(), steps - commit_mark + 1);
  lanes[0].apply_to_the_end();
}

// A child applies the set and is killed: at a random moment of the whole transaction in even
// rounds, right before a random one of its commit's renames in odd rounds. Round 0 runs to its
// end to measure the span.
TEST(StagingKill, AtRandomMoments) {
  test::ScopedEnv env;
  use_memory_temp(env);
  int count = 60;
  if (const char* wanted = std::getenv("VY_STAGING_KILL_ROUNDS")) count = std::atoi(wanted);
  const KillSet set = kill_set();
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> rename(1, set.moves);
  LogCapture log;
  KillRounds rounds(set, log);
  long whole_micros = 0;
  for (int round = 0; round <= count; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const TempWorkspace& ws = rounds.workspace();
    const bool timed = round % 2 == 0;
    const int kill_before = timed ? 0 : rename(random);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StagingHooks hooks;
      hooks.rename = [kill_before, seen = 0](int from_dir, const char* from, int to_dir,
                                             const char* to) mutable {
        if (++seen == kill_before) ::raise(SIGKILL);
        return ::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE);
      };
      auto outcome = apply_staged_writes(ws.root(), set.changes, hooks);
      ::_exit(outcome ? 0 : 1);
    }
    if (round > 0 && timed) {
      std::uniform_int_distribution<long> moment(0, whole_micros);
      ::usleep(static_cast<useconds_t>(moment(random)));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (round == 0) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      whole_micros = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - started)
                         .count();
    } else if (!timed) {
      ASSERT_TRUE(test::killed(status)) << status;
    }
    rounds.recover(round == 0 ? std::optional<bool>(true) : std::nullopt);
  }
  std::printf(
      "%d killed applies: %d rolled back to the old files, %d found with the new files, %d "
      "failures; folders left: %d with a plan (rolled back), %d marked committed, %d before the "
      "plan, %d none (killed before it made its folder, or after it removed it); whole apply %ld "
      "us\n",
      count, rounds.old_files(), rounds.new_files() - 1, rounds.failures(),
      rounds.left(Left::Planned), rounds.left(Left::Committed), rounds.left(Left::NotBegun),
      rounds.left(Left::Nothing) - 1, whole_micros);
  EXPECT_EQ(rounds.failures(), 0);
  rounds.apply_to_the_end();
}

}  // namespace
}  // namespace vy
