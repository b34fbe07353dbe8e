#include "core/git_ops/staging_recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/git_ops/staging.h"
#include "staging_child.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::TempWorkspace;

// a.txt and b.txt replaced, new/c.txt created in a new folder, d.txt removed: six moves and the
// folder, at steps 3 to 9 (after the steps before and after the plan); step 10 follows their
// flush, step 11 the commit mark.
std::vector<StagedChange> small_set() {
  return {{"a.txt", "new a", false},
          {"b.txt", "new b", false},
          {"new/c.txt", "new c", false},
          {"d.txt", "", true}};
}

void lay_out_small(const TempWorkspace& ws) {
  ws.write_file("a.txt", "old a");
  ws.write_file("b.txt", "old b");
  ws.write_file("d.txt", "old d");
}

std::string only_transaction(const TempWorkspace& ws) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(ws.path(".ostrel-staging"), error))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names.size(), 1u);
  return names.empty() ? "" : ".ostrel-staging/" + names[0];
}

TEST(StagingRecovery, WhatAKilledApplyLeavesIsRolledBackOrCleared) {
  const struct {
    int step;
    bool committed;
    std::size_t restored;
  } rows[] = {
      {1, false, 0},   // staged, no plan yet
      {2, false, 0},   // planned, nothing moved
      {3, false, 1},   // a moved aside: put back
      {4, false, 1},   // a replaced
      {6, false, 2},   // a, b replaced
      {7, false, 2},   // and the folder for c made: removed
      {8, false, 3},   // and c created: removed
      {9, false, 4},   // and d moved aside
      {10, false, 4},  // every move on disk, the commit not yet marked
      {11, true, 0},   // marked: the new files stay
  };
  LogCapture log;
  for (const auto& row : rows) {
    SCOPED_TRACE("step " + std::to_string(row.step));
    TempWorkspace ws;
    lay_out_small(ws);
    ASSERT_TRUE(
        test::killed(test::apply_in_child(ws.root(), small_set(), test::kill_at_step(row.step))));
    const std::string folder = only_transaction(ws);
    (void)log.take();
    const StagingRecovery recovery = recover_interrupted_applies(ws.root());
    EXPECT_TRUE(log.took_line_with(folder));
    EXPECT_EQ(recovery.restored_files, row.restored);
    EXPECT_EQ(recovery.rolled_back + recovery.removed, 1u);
    EXPECT_EQ(recovery.kept, 0u);
    EXPECT_FALSE(ws.exists(".ostrel-staging"));
    const char* state = row.committed ? "new " : "old ";
    EXPECT_EQ(ws.read_file("a.txt"), std::string(state) + "a");
    EXPECT_EQ(ws.read_file("b.txt"), std::string(state) + "b");
    EXPECT_EQ(ws.exists("new/c.txt"), row.committed);
    EXPECT_EQ(ws.exists("new"), row.committed);  // the folder made for it goes with it
    EXPECT_EQ(ws.exists("d.txt"), !row.committed);
    // Nothing left to do the second time.
    EXPECT_EQ(recover_interrupted_applies(ws.root()).restored_files, 0u);
  }
}

// An editor changed committed files after the crash: the user's bytes stay, the rest is rolled
// back, the old bytes of the replaced one go to the recovery folder and the transaction folder
// goes; the new folder holding the user's file stays.
TEST(StagingRecovery, AFileChangedSinceTheApplyIsNotTakenBack) {
  TempWorkspace ws;
  lay_out_small(ws);
  ASSERT_TRUE(test::killed(test::apply_in_child(ws.root(), small_set(), test::kill_at_step(9))));
  ws.write_file("b.txt", "edited by hand");
  ws.write_file("new/c.txt", "also edited");
  LogCapture log;
  const StagingRecovery recovery = recover_interrupted_applies(ws.root());
  EXPECT_TRUE(log.took_line_with("b.txt was changed after the interrupted apply wrote it"));
  EXPECT_EQ(recovery.kept, 0u);
  EXPECT_EQ(recovery.rolled_back, 1u);
  EXPECT_EQ(recovery.restored_files, 2u);
  ASSERT_EQ(recovery.kept_changes.size(), 1u);
  const KeptLaterChange& kept = recovery.kept_changes[0];
  EXPECT_EQ(kept.path, "b.txt");
  EXPECT_TRUE(kept.earlier.starts_with(".ostrel/recovered/")) << kept.earlier;
  EXPECT_TRUE(kept.earlier.ends_with("/b.txt")) << kept.earlier;
  EXPECT_EQ(ws.read_file(kept.earlier), "old b");
  EXPECT_EQ(ws.read_file("a.txt"), "old a");
  EXPECT_EQ(ws.read_file("b.txt"), "edited by hand");
  EXPECT_EQ(ws.read_file("new/c.txt"), "also edited");
  EXPECT_EQ(ws.read_file("d.txt"), "old d");
  EXPECT_FALSE(ws.exists(".ostrel-staging"));
  // Said once: the next open finds nothing.
  (void)log.take();
  EXPECT_TRUE(recover_interrupted_applies(ws.root()).kept_changes.empty());
  EXPECT_TRUE(log.take().empty());

  // A second recovery within the same second gets a folder of its own.
  lay_out_small(ws);
  ASSERT_TRUE(test::killed(test::apply_in_child(ws.root(), small_set(), test::kill_at_step(9))));
  ws.write_file("b.txt", "edited again");
  const StagingRecovery again = recover_interrupted_applies(ws.root());
  ASSERT_EQ(again.kept_changes.size(), 1u);
  EXPECT_NE(again.kept_changes[0].earlier, kept.earlier);
  EXPECT_EQ(ws.read_file(kept.earlier), "old b");
  EXPECT_EQ(ws.read_file(again.kept_changes[0].earlier), "old b");
}

// Another process is still working on the folder (it holds the lock): it is left alone.
TEST(StagingRecovery, ALiveTransactionIsLeftAlone) {
  TempWorkspace ws;
  ws.write_file("a.txt", "new a");
  ws.write_file(".ostrel-staging/tx-Live01/plan.json",
                R"({"changes":[{"action":"write","key":"a.txt","target":"a.txt",)"
                R"("fnv1a64":"0000000000000000"}]})");
  ws.write_file(".ostrel-staging/tx-Live01/__backup/a.txt", "old a");
  const int held =
      ::open(ws.path(".ostrel-staging/tx-Live01").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(recover_interrupted_applies(ws.root()).rolled_back, 0u);
  EXPECT_EQ(ws.read_file("a.txt"), "new a");
  EXPECT_TRUE(ws.exists(".ostrel-staging/tx-Live01/plan.json"));
  ::close(held);
}

// A plan's list of bytes that also count as its own (a cycle's journal writes one) is read as
// strictly as its hash: anything else keeps the folder and moves nothing.
TEST(StagingRecovery, APlanWithAMalformedListOfItsOwnBytesMovesNothing) {
  const char* lists[] = {R"("0000000000000000")", R"(["00"])", R"([1])", R"(["zz00000000000000"])",
                         R"({"a":"0000000000000000"})"};
  LogCapture log;
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    TempWorkspace ws;
    ws.write_file("a.txt", "new a");
    ws.write_file(".ostrel-staging/tx-Odd001/plan.json",
                  std::string(R"({"changes":[{"action":"write","key":"a.txt","target":"a.txt",)") +
                      R"("fnv1a64":"0000000000000000","own_fnv1a64":)" + list + "}]}");
    ws.write_file(".ostrel-staging/tx-Odd001/cycle.json", "{}\n");
    ws.write_file(".ostrel-staging/tx-Odd001/__backup/a.txt", "old a");
    const StagingRecovery recovery = recover_interrupted_applies(ws.root());
    EXPECT_EQ(recovery.kept, 1u);
    EXPECT_EQ(recovery.cut_cycles, 0u);
    EXPECT_EQ(ws.read_file("a.txt"), "new a");
    EXPECT_EQ(ws.read_file(".ostrel-staging/tx-Odd001/__backup/a.txt"), "old a");
  }
}

// The folder lies in the workspace, where a cloned repository may have put one: a plan that
// names a place outside the workspace, in .git or in the IDE's folders, or that goes through a
// link, moves nothing.
TEST(StagingRecovery, APlanFromTheWorkspaceMovesNothingOutOfBounds) {
  TempWorkspace outside;
  TempWorkspace ws;
  ws.mkdir(".git/hooks");
  fs::create_symlink(outside.root(), ws.path("out"));
  const char* targets[] = {
      "../escape.txt",         "/tmp/escape.txt",           ".git/hooks/pre-commit",
      ".GIT/hooks/pre-commit", ".ostrel/task_journal.json", "out/escape.txt"};
  LogCapture log;
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    ws.write_file(
        ".ostrel-staging/tx-Evil01/plan.json",
        std::string(R"({"changes":[{"action":"remove","key":"x","target":")") + target + R"("}]})");
    ws.write_file(".ostrel-staging/tx-Evil01/__backup/x", "payload");
    const StagingRecovery recovery = recover_interrupted_applies(ws.root());
    EXPECT_EQ(recovery.kept, 1u);
    EXPECT_EQ(recovery.restored_files, 0u);
    EXPECT_TRUE(log.took_line_with(".ostrel-staging/tx-Evil01"));
    EXPECT_EQ(ws.read_file(".ostrel-staging/tx-Evil01/__backup/x"), "payload");
  }
  EXPECT_TRUE(fs::is_empty(outside.root()));
  EXPECT_TRUE(fs::is_empty(ws.path(".git/hooks")));
  EXPECT_FALSE(ws.exists(".ostrel"));
}

TEST(StagingRecovery, TheStagingFolderGoesWhenNothingElseIsInIt) {
  TempWorkspace ws;
  ws.mkdir(".ostrel-staging");  // as earlier versions left it after every apply
  EXPECT_EQ(recover_interrupted_applies(ws.root()).removed, 0u);
  EXPECT_FALSE(ws.exists(".ostrel-staging"));

  ws.write_file(".ostrel-staging/notes.txt", "not ours");
  (void)recover_interrupted_applies(ws.root());
  EXPECT_EQ(ws.read_file(".ostrel-staging/notes.txt"), "not ours");
  ASSERT_TRUE(apply_staged_writes(ws.root(), {{"a.txt", "a", false}}));
  EXPECT_EQ(ws.read_file(".ostrel-staging/notes.txt"), "not ours");

  // Nothing at all, or a root that cannot be resolved: nothing to do.
  TempWorkspace clean;
  EXPECT_EQ(recover_interrupted_applies(clean.root()).removed, 0u);
  EXPECT_EQ(recover_interrupted_applies(clean.path("missing")).removed, 0u);
}

// The next apply runs the recovery first: the killed apply's files are back before it starts.
TEST(StagingRecovery, TheNextApplyRecoversFirst) {
  TempWorkspace ws;
  lay_out_small(ws);
  ASSERT_TRUE(test::killed(test::apply_in_child(ws.root(), small_set(), test::kill_at_step(8))));
  LogCapture log;
  auto outcome = apply_staged_writes(ws.root(), {{"e.txt", "e", false}});
  ASSERT_TRUE(outcome) << outcome.error().chain_text();
  EXPECT_TRUE(log.took_line_with("rolled back an interrupted apply, 3 of 4 files restored"));
  EXPECT_EQ(ws.read_file("a.txt"), "old a");
  EXPECT_EQ(ws.read_file("b.txt"), "old b");
  EXPECT_FALSE(ws.exists("c.txt"));
  EXPECT_EQ(ws.read_file("e.txt"), "e");
  EXPECT_FALSE(ws.exists(".ostrel-staging"));
}

}  // namespace
}  // namespace vy
