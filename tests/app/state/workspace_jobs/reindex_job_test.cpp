// Reindexing the open workspace: through the state operation and the real job.

#include <gtest/gtest.h>

#include "app/state/reindex_job.h"
#include "core/indexer/build.h"
#include "live_state.h"

namespace vy::app {
namespace {

using testing::eventually;
using testing::LiveState;

// Exercises reindexing at two levels: start_reindex_workspace, which checks the state and leaves
// the work to finish later, and reindex_workspace, called directly so its effects can be checked
// as soon as it returns. The revision counters read before a run show whether it published
// anything. A job carries the index, the workspace generation it was made for and its own language
// flag.
TEST(ReindexWorkspace, WithoutAPublishedIndexNothingStarts) {
  LiveState live;
  start_reindex_workspace(live.state);
  EXPECT_EQ(live.status(), "No workspace opened");
  // A root alone is not enough: with no index published, the start is refused with the same
  // message as with no workspace.
  live.state->workspace.write()->workspace_root = "/ws/a";  // opened, index not yet published
  live.set_russian();
  start_reindex_workspace(live.state);
  EXPECT_EQ(live.status(), "Workspace не открыт");
}

TEST(ReindexWorkspace, RebuildsPublishesAndReportsReindexed) {
  test::TempWorkspace ws("vy-reindex");
  ws.write_file("a.py", "def a():\n    return 1\n");
  LiveState live;
  live.open_and_wait(ws.root());
  const auto graph = live.state->graph_revision.load();
  const auto tree = live.state->tree_revision.load();
  const auto phase = live.state->workspace.read()->indexing_phase;

  start_reindex_workspace(live.state);
  ASSERT_TRUE(eventually([&] { return live.status() == "Reindexed"; }));
  // The open already raised these counters, so only growth past the values saved above proves a
  // second publication.
  EXPECT_GT(live.state->graph_revision.load(), graph);
  EXPECT_GT(live.state->tree_revision.load(), tree);
  auto index = live.state->workspace.read()->graph_index;
  EXPECT_EQ(*live.state->graph_snapshot.read(), load_graph_snapshot(*index));
  // The progress of the workspace is left alone.
  const auto now = live.state->workspace.read()->indexing_phase;
  // Idle is accepted too, since the open's own progress may still settle while the reindex runs.
  EXPECT_TRUE(now == phase || now == kIndexingIdle);

  live.set_russian();
  reindex_workspace(live.state, ReindexWorkspaceJob{index, live.generation(), true});
  EXPECT_EQ(live.status(), "Переиндексация завершена");
}

TEST(ReindexWorkspace, AReindexEndingAfterAnotherOpenWritesNothing) {
  test::TempWorkspace ws("vy-reindex-stale");
  ws.write_file("a.py", "def a():\n    return 1\n");
  LiveState live;
  auto index = std::make_shared<GraphIndex>(new_graph_index(ws.root()));
  const ReindexWorkspaceJob job{index, live.generation(), false};
  // The job above holds the earlier generation, so after this step the two differ by one and its
  // result counts as stale.
  live.state->workspace.write()->workspace_generation += 1;  // another folder was opened
  const auto graph = live.state->graph_revision.load();
  const auto ui = live.state->ui_revision.load();
  reindex_workspace(live.state, job);
  // Still the status from before the job: a stale run reports neither success nor failure.
  EXPECT_EQ(live.status(), "Ready");
  EXPECT_EQ(live.state->graph_revision.load(), graph);
  EXPECT_EQ(live.state->ui_revision.load(), ui);
  EXPECT_TRUE(live.state->graph_snapshot.read()->nodes.empty());
}

TEST(ReindexWorkspace, AFailedBuildIsReportedAndKeepsTheSnapshot) {
  test::TempWorkspace ws("vy-reindex-fail");
  ws.write_file("a.py", "def a():\n    return 1\n");
  LiveState live;
  auto index = std::make_shared<GraphIndex>(new_graph_index(ws.root()));
  std::stop_source stop;
  // Stopped before the job begins, so the build is cancelled every time, without depending on
  // timing.
  stop.request_stop();
  const auto graph = live.state->graph_revision.load();
  reindex_workspace(live.state, ReindexWorkspaceJob{index, live.generation(), false},
                    stop.get_token());
  EXPECT_EQ(live.status(), "Reindex failed: index build cancelled");
  EXPECT_EQ(live.state->graph_revision.load(), graph);
  // The Russian text comes from the job's flag alone; the state's language is not switched here.
  reindex_workspace(live.state, ReindexWorkspaceJob{index, live.generation(), true},
                    stop.get_token());
  EXPECT_EQ(live.status(), "Не удалось переиндексировать workspace: index build cancelled");
}

}  // namespace
}  // namespace vy::app
