// The workspace open job against real folders, the real inotify watcher and the scripted fake
// language server.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <utility>

#include "app/state/lsp_session.h"
#include "app/state/lsp_sync.h"
#include "app/state/open_workspace_job.h"
#include "core/git_ops/cycle_journal.h"
#include "core/git_ops/staging_child.h"
#include "core/indexer/build.h"
#include "core/support/file_replace.h"
#include "live_state.h"
#include "support/git_fixture.h"

namespace vy::app {
namespace {

using testing::eventually;
using testing::LiveState;

// Runs the workspace open from start to end: recovery of interrupted writes, watching, indexing,
// publishing the graph, restoring the session and shutting down the servers of the folder before.
// Tests prepare a folder on disk, open it through a LiveState and compare the shared state, the
// status line and the fake server's log. The workspace generation ties them together: a job
// compares its own number with the current one, and a replaced job must not publish. The later
// tests kill a child process in the middle of a write and check what the next open restores and
// says.
std::size_t nodes_of_file(const GraphSnapshot& snapshot, const std::string& path) {
  return static_cast<std::size_t>(
      std::count_if(snapshot.nodes.begin(), snapshot.nodes.end(),
                    [&](const GraphNode& node) { return node.meta.file_path == path; }));
}

// A file that could not be parsed counts too, since it still has its bare node.
bool has_file(const AppState& state, const std::string& path) {
  return nodes_of_file(*state.graph_snapshot.read(), path) > 0;
}

// The workspace path of `file` in the one folder a recovery moved earlier texts to; empty unless
// there is exactly one such folder.
std::string only_recovered_path(const test::TempWorkspace& ws, const std::string& file) {
  std::vector<std::filesystem::path> recovered;
  for (const auto& entry : std::filesystem::directory_iterator(ws.path(".ostrel/recovered"))) {
    recovered.push_back(entry.path());
  }
  if (recovered.size() != 1) return {};
  return ".ostrel/recovered/" + recovered[0].filename().string() + "/" + file;
}

// Signal 0 delivers nothing and just looks the process up. ESRCH alone counts as gone, because
// EPERM would mean that it exists; an ended child that has not been waited for still exists as
// well.
bool process_is_gone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(OpenWorkspace, FolderBelowABuildFolderIsIndexedPublishedWatchedAndItsSessionFileSynced) {
  test::TempWorkspace base("vy-open");
  // The opened root lies below a folder named "build", so a rule that skips build folders must not
  // look at the path above the root.
  const auto root = base.mkdir("build/app");
  base.write_file("build/app/main.py", "def main():\n    return 1\n");
  base.write_file("build/app/web/index.ts", "export function f(): number { return 1 }\n");
  base.write_file("build/app/openapi.json", "{ this is not json");
  auto options = testing::short_job_options();
  options.complete_linger = std::chrono::minutes(10);  // "Indexing complete" stays while we look
  LiveState live(options);
  // Stored before the open and with the same root, as a session of another root would restore
  // nothing.
  live.store_session(root.string(), "main.py");
  const auto graph_before = live.state->graph_revision.load();

  live.open_and_wait(root);

  EXPECT_EQ(live.status(), "Indexed " + root.string());
  {
    auto workspace = live.state->workspace.read();
    EXPECT_EQ(workspace->indexing_phase, kIndexingComplete);
    EXPECT_FALSE(workspace->indexing_active);
    EXPECT_TRUE(workspace->indexing_visible);
    EXPECT_TRUE(workspace->index_ready);
    EXPECT_NE(workspace->watcher, nullptr);
    ASSERT_NE(workspace->graph_index, nullptr);
    // Three files were written and all three count, including the one that is not valid JSON.
    EXPECT_EQ(workspace->indexing_done, 3u);
    EXPECT_EQ(workspace->indexing_total, 3u);
  }
  EXPECT_GT(live.state->graph_revision.load(), graph_before);
  {
    auto snapshot = live.state->graph_snapshot.read();
    // More than one node means that the file was parsed: its own node and at least one for what it
    // defines.
    EXPECT_GT(nodes_of_file(*snapshot, "main.py"), 1u);
    EXPECT_GT(nodes_of_file(*snapshot, "web/index.ts"), 1u);
    EXPECT_EQ(nodes_of_file(*snapshot, "openapi.json"), 1u);  // the broken file is a bare node
    // The map is laid out from the same snapshot, so the two must agree in size.
    EXPECT_EQ(live.state->map_layout.read()->nodes.size(), snapshot->nodes.size());
  }
  const std::string text = "def main():\n    return 1\n";
  EXPECT_EQ(*live.state->open_documents.read(),
            (std::vector<OpenDocument>{{"main.py", text, text, false}}));
  EXPECT_EQ(*live.state->active_file.read(), "main.py");
  // The open job has ended, but the server logs the notification in its own time.
  ASSERT_TRUE(eventually([&] { return live.received("textDocument/didOpen").size() == 1; }));
  const auto opened = live.received("textDocument/didOpen");
  EXPECT_EQ(opened[0]["params"]["textDocument"]["text"], text);
  EXPECT_EQ(opened[0]["params"]["textDocument"]["languageId"], "python");
  EXPECT_EQ(live.state->recent_workspaces.read()->front(), root.string());
  // The restored file is stored again as the active one, so the open does not lose it for the next
  // start.
  EXPECT_EQ(load_session(*live.state), (PersistedSession{root.string(), "main.py"}));
}

TEST(OpenWorkspace, ProgressWriterFollowsTheStateTableAndNothingOnceStale) {
  LiveState live;
  // Matches the generation in the context below; with any other number the writer would stay
  // silent.
  live.state->workspace.write()->workspace_generation = 7;
  IndexingProgressContext context{"/ws/a", live.state, 7, false};
  struct Row {
    std::uint64_t done, total;
    std::uint8_t phase;
    std::string status;
  };
  // A total of 0 selects the counting phase and a status without numbers, even in the last row,
  // where 2 files are already done. Any other total here gives "(done/total)".
  for (const Row& row : {Row{0, 0, kIndexingCountingFiles, "Indexing /ws/a..."},
                         Row{0, 4, kIndexingFiles, "Indexing /ws/a (0/4)"},
                         Row{3, 4, kIndexingFiles, "Indexing /ws/a (3/4)"},
                         Row{2, 0, kIndexingCountingFiles, "Indexing /ws/a..."}}) {
    const auto revision = live.state->ui_revision.load();
    set_indexing_progress(context, row.done, row.total);
    auto workspace = live.state->workspace.read();
    EXPECT_EQ(workspace->indexing_phase, row.phase) << row.status;
    EXPECT_TRUE(workspace->indexing_active);
    EXPECT_TRUE(workspace->indexing_visible);
    EXPECT_EQ(workspace->indexing_done, row.done);
    EXPECT_EQ(workspace->indexing_total, row.total);
    EXPECT_EQ(live.status(), row.status);
    // One progress report raises the revision by exactly one.
    EXPECT_EQ(live.state->ui_revision.load(), revision + 1);
  }
  // The language comes from the context, not from the settings, so it stays the same for the whole
  // job.
  context.russian = true;
  set_indexing_progress(context, 1, 4);
  EXPECT_EQ(live.status(), "Индексация /ws/a (1/4)");

  context.generation = 6;  // another open started since
  const auto revision = live.state->ui_revision.load();
  set_indexing_progress(context, 4, 4);
  // The stale call offered 4 of 4, yet the count is still the 1 written by the Russian call before
  // it.
  EXPECT_EQ(live.state->workspace.read()->indexing_done, 1u);
  EXPECT_EQ(live.status(), "Индексация /ws/a (1/4)");
  EXPECT_EQ(live.state->ui_revision.load(), revision);
}

TEST(OpenWorkspace, OpeningAnotherFolderShutsThePreviousServersDownAndForgetsTheirDocuments) {
  test::TempWorkspace a("vy-open-a");
  test::TempWorkspace b("vy-open-b");
  a.write_file("lib.rs", "fn a() {}\n");
  LiveState live;
  live.open_and_wait(a.root());
  // The folder has no stored session, so opening it started no server; this explicit sync does.
  ASSERT_TRUE(lsp_sync_document(live.state, "lib.rs", "fn a() {}\n"));
  ASSERT_EQ(live.lsp_documents_count(), 1u);
  const auto pids = live.server_pids();
  ASSERT_EQ(pids.size(), 1u);

  // Set before the second open, so that the texts it writes, including the idle server status, are
  // Russian.
  live.set_russian();
  live.open_and_wait(b.root());

  // Checked without waiting: the previous servers are shut down within the open job, which has
  // already been joined.
  EXPECT_EQ(live.received("shutdown").size(), 1u);
  EXPECT_EQ(live.received("exit").size(), 1u);
  EXPECT_TRUE(process_is_gone(pids[0]));
  EXPECT_TRUE(live.state->lsp_clients.lock()->empty());
  EXPECT_EQ(live.lsp_documents_count(), 0u);
  EXPECT_EQ(live.lsp_status(), "ожидание");
  EXPECT_EQ(live.status(), "Индексация завершена: " + b.root().string());
}

TEST(OpenWorkspace, ASecondOpenWhileTheFirstBuildsLeavesTheFirstSilent) {
  test::TempWorkspace a("vy-open-big");
  test::TempWorkspace b("vy-open-small");
  // Enough files to keep the first build running while the second open starts.
  for (int i = 0; i < 1500; ++i) {
    a.write_file("pkg/m" + std::to_string(i) + ".py",
                 "import os\n\ndef f" + std::to_string(i) + "():\n    return os.getcwd()\n");
  }
  b.write_file("b.py", "def b():\n    return 2\n");
  LiveState live;
  TaskHandle first = start_open_workspace(live.state, a.root());
  // Waits until the first build has finished at least one file, so that it is replaced in the
  // middle of its work and not before it.
  ASSERT_TRUE(eventually([&] {
    auto workspace = live.state->workspace.read();
    return workspace->indexing_phase == kIndexingFiles && workspace->indexing_done > 0;
  }));
  // If all 1500 files were already done, the rest would pass without showing that a running build
  // is silenced.
  ASSERT_LT(live.state->workspace.read()->indexing_done, 1500u) << "the first open ended too soon";
  TaskHandle second = start_open_workspace(live.state, b.root());
  // Both jobs must have ended before the checks; a late write by the first could otherwise go
  // unseen.
  first.join();
  second.join();

  EXPECT_EQ(live.status(), "Indexed " + b.root().string());
  {
    auto workspace = live.state->workspace.read();
    ASSERT_NE(workspace->graph_index, nullptr);
    EXPECT_EQ(workspace->graph_index->root, b.root());
    // The second folder has one file. A progress report from the first build getting through would
    // leave a count from the larger folder here.
    EXPECT_EQ(workspace->indexing_done, 1u);
    EXPECT_EQ(workspace->indexing_total, 1u);
    // The short linger may already have run out, so both phases are right at this point.
    EXPECT_TRUE(workspace->indexing_phase == kIndexingComplete ||
                workspace->indexing_phase == kIndexingIdle);  // after the linger
    EXPECT_TRUE(workspace->index_ready);
  }
  EXPECT_EQ(nodes_of_file(*live.state->graph_snapshot.read(), "pkg/m0.py"), 0u);
  EXPECT_TRUE(has_file(*live.state, "b.py"));
  // The replaced open must not enter its folder in the recent list or the session either.
  EXPECT_EQ(*live.state->recent_workspaces.read(), std::vector<std::string>{b.root().string()});
  EXPECT_EQ(load_session(*live.state)->workspace_root, b.root().string());
}

TEST(OpenWorkspace, FilesChangedOnDiskReachTheSnapshotAndTheExplorer) {
  test::TempWorkspace ws("vy-open-watch");
  ws.write_file("a.py", "def a():\n    return 1\n");
  LiveState live;
  live.open_and_wait(ws.root());
  // Taken after the open has ended, so the rise below comes from the watcher.
  const auto tree_before = live.state->tree_revision.load();

  ws.write_file("new.py", "def fresh():\n    return 2\n");
  EXPECT_TRUE(eventually([&] { return has_file(*live.state, "new.py"); }));
  EXPECT_GT(live.state->tree_revision.load(), tree_before);
  // Asks just for a layout that is not empty when the snapshot has nodes. The two are read one
  // after the other, and the watcher may publish in between.
  EXPECT_GE(live.state->map_layout.read()->nodes.size(),
            live.state->graph_snapshot.read()->nodes.size() > 0 ? 1u : 0u);

  ws.remove("a.py");
  EXPECT_TRUE(eventually([&] { return !has_file(*live.state, "a.py"); }));
}

TEST(OpenWorkspace, AnEmptyFolderOpensWithAnEmptyGraph) {
  test::TempWorkspace ws("vy-open-empty");
  LiveState live;
  live.open_and_wait(ws.root());
  EXPECT_EQ(live.status(), "Indexed " + ws.root().string());
  EXPECT_TRUE(live.state->graph_snapshot.read()->nodes.empty());
  {
    auto workspace = live.state->workspace.read();
    // Nothing to index is a finished index, not a missing one: the counts are 0 of 0 and the index
    // is still ready.
    EXPECT_EQ(workspace->indexing_done, 0u);
    EXPECT_EQ(workspace->indexing_total, 0u);
    EXPECT_TRUE(workspace->index_ready);
  }
  // "Indexing complete" goes away after its linger.
  EXPECT_TRUE(eventually([&] {
    auto workspace = live.state->workspace.read();
    return workspace->indexing_phase == kIndexingIdle && !workspace->indexing_visible;
  }));
}

TEST(OpenWorkspace, AWatcherThatCannotWatchTheRootIsReportedAndTheOpenEndsIdle) {
  test::TempWorkspace base("vy-open-missing");
  const auto missing = base.path("not-there");
  LiveState live;
  // The path was never created, so the watch on the root fails before there is anything to index.
  live.open_and_wait(missing);
  EXPECT_TRUE(live.status().starts_with("failed to watch workspace root: ")) << live.status();
  {
    auto workspace = live.state->workspace.read();
    EXPECT_EQ(workspace->indexing_phase, kIndexingIdle);
    EXPECT_FALSE(workspace->indexing_active);
    EXPECT_FALSE(workspace->indexing_visible);
    EXPECT_FALSE(workspace->index_ready);
    EXPECT_EQ(workspace->watcher, nullptr);
  }
  // Called directly, the job returns the failure to its caller. The message here is the bare
  // sentence, while the status line above adds the cause after a colon.
  Status again =
      open_workspace(missing, live.state, live.generation(), false, testing::short_job_options());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "failed to watch workspace root");
}

TEST(OpenWorkspace, AFailedBuildEndsIdleAndPublishesNothing) {
  test::TempWorkspace ws("vy-open-cancel");
  ws.write_file("a.py", "def a():\n    return 1\n");
  LiveState live;
  {
    // Puts the state where a running open would have it, so that the return to idle is a visible
    // change and not just the starting values.
    auto workspace = live.state->workspace.write();
    workspace->workspace_root = ws.root();
    workspace->indexing_active = true;
    workspace->indexing_visible = true;
    workspace->indexing_phase = kIndexingCountingFiles;
  }
  std::stop_source stop;
  // Requested before the call, so the build is cancelled however small the folder is.
  stop.request_stop();
  // A failed build is still a success for the caller: it is told through the status line, unlike a
  // failed watch, which comes back as an error.
  EXPECT_TRUE(open_workspace(ws.root(), live.state, live.generation(), false,
                             testing::short_job_options(), stop.get_token()));
  EXPECT_EQ(live.status(), "Failed to index " + ws.root().string() + ": index build cancelled");
  auto workspace = live.state->workspace.read();
  EXPECT_EQ(workspace->indexing_phase, kIndexingIdle);
  EXPECT_FALSE(workspace->indexing_active);
  EXPECT_FALSE(workspace->indexing_visible);
  EXPECT_EQ(workspace->graph_index, nullptr);
  EXPECT_TRUE(live.state->graph_snapshot.read()->nodes.empty());
  // The folder is not remembered, since the recent list is for opens that got through their build.
  EXPECT_TRUE(live.state->recent_workspaces.read()->empty());
}

TEST(OpenWorkspace, ASessionOfAnotherRootOrAMissingFileRestoresNothing) {
  struct Case {
    bool other_root;
    const char* active;
  };
  // In the first case the file exists here but the session belongs to another root; in the second
  // the root matches but the file is gone. Either one is enough to restore nothing.
  for (const Case& c : {Case{true, "a.py"}, Case{false, "gone.py"}}) {
    test::TempWorkspace ws("vy-open-session");
    ws.write_file("a.py", "def a():\n    return 1\n");
    LiveState live;
    live.store_session(c.other_root ? "/somewhere/else" : ws.root().string(), c.active);
    live.open_and_wait(ws.root());
    EXPECT_EQ(live.status(), "Indexed " + ws.root().string());
    EXPECT_TRUE(live.state->open_documents.read()->empty());
    EXPECT_EQ(*live.state->active_file.read(), std::nullopt);
    // The open replaces the stored session with its own root and no active file, so the unusable
    // entry does not come back.
    EXPECT_EQ(load_session(*live.state), (PersistedSession{ws.root().string(), std::nullopt}));
    EXPECT_TRUE(live.received("textDocument/didOpen").empty());
  }
}

TEST(OpenWorkspace, TheTickerHidesCompleteOnlyForItsOwnGeneration) {
  LiveState live;
  // The write access ends with the lambda, which the ticker needs, as it runs in this same thread.
  const auto set_complete = [&](std::uint64_t generation) {
    auto workspace = live.state->workspace.write();
    workspace->workspace_generation = generation;
    workspace->indexing_phase = kIndexingComplete;
    workspace->indexing_visible = true;
  };
  set_complete(3);
  auto revision = live.state->ui_revision.load();
  // A linger of 0 lets the ticker act at once, and the direct call returns when it is done.
  indexing_status_ticker(*live.state, 3, std::chrono::milliseconds(0));
  EXPECT_EQ(live.state->workspace.read()->indexing_phase, kIndexingIdle);
  EXPECT_FALSE(live.state->workspace.read()->indexing_visible);
  EXPECT_EQ(live.state->ui_revision.load(), revision + 1);

  set_complete(4);  // a newer open completed meanwhile
  revision = live.state->ui_revision.load();
  // The ticker belongs to generation 3 and the state is now at 4, so the newer open's "complete"
  // stays visible.
  indexing_status_ticker(*live.state, 3, std::chrono::milliseconds(0));
  EXPECT_EQ(live.state->workspace.read()->indexing_phase, kIndexingComplete);
  EXPECT_TRUE(live.state->workspace.read()->indexing_visible);
  // The revision goes up by one even though the stale ticker hid nothing.
  EXPECT_EQ(live.state->ui_revision.load(), revision + 1);

  std::stop_source stop;
  stop.request_stop();
  revision = live.state->ui_revision.load();
  // The generation matches this time, so the stop request alone makes the difference: the ticker
  // returns without sitting out its 60 seconds and changes nothing, not even the revision.
  indexing_status_ticker(*live.state, 4, std::chrono::milliseconds(60'000), stop.get_token());
  EXPECT_EQ(live.state->workspace.read()->indexing_phase, kIndexingComplete);
  EXPECT_EQ(live.state->ui_revision.load(), revision);
}

TEST(OpenWorkspace, RefreshPublishesOnlyForTheCurrentGenerationWithAnIndex) {
  test::TempWorkspace ws("vy-refresh");
  ws.write_file("a.py", "def a():\n    return 1\n");
  LiveState live;
  // Built outside the workspace state, so the test decides when the index becomes visible to the
  // refresh.
  auto index = std::make_shared<GraphIndex>(new_graph_index(ws.root()));
  ASSERT_TRUE(build_index(*live.runtime, *index));
  const auto generation = live.generation();

  const auto revisions = [&] {
    return std::array{live.state->graph_revision.load(), live.state->tree_revision.load(),
                      live.state->ui_revision.load()};
  };
  auto before = revisions();
  refresh_graph_views(*live.state, generation);  // no index published yet
  EXPECT_EQ(revisions(), before);

  live.state->workspace.write()->graph_index = index;
  // The index is there now, so the generation is the one reason left for doing nothing.
  refresh_graph_views(*live.state, generation + 1);  // stale
  EXPECT_EQ(revisions(), before);
  EXPECT_TRUE(live.state->graph_snapshot.read()->nodes.empty());

  refresh_graph_views(*live.state, generation);
  // One refresh raises the graph and tree revisions by 1 and the interface revision by 2: from 5,
  // 3 and 9 it would go to 6, 4 and 11.
  EXPECT_EQ(revisions(), (std::array{before[0] + 1, before[1] + 1, before[2] + 2}));
  EXPECT_EQ(*live.state->graph_snapshot.read(), load_graph_snapshot(*index));
  EXPECT_EQ(live.state->map_layout.read()->nodes.size(),
            live.state->graph_snapshot.read()->nodes.size());
}

}  // namespace
}  // namespace vy::app

namespace vy::app {
namespace {

TEST(OpenWorkspace, DetectsTheTasksAndLooksTheBranchUpOnceIndexed) {
  test::GitFixture repo;
  repo.write_file("Cargo.toml", "[package]\nname = \"demo\"\nversion = \"0.1.0\"\n");
  repo.write_file("src/main.rs", "fn main() {}\n");
  repo.commit_all("first");
  testing::LiveState live;
  live.open_and_wait(repo.root());
  std::vector<std::string> ids;
  for (const WorkspaceTask& task : live.state->workspace.read()->tasks) ids.push_back(task.id);
  // Compared as a list, so the order of the detected tasks is fixed along with their names.
  EXPECT_EQ(ids, (std::vector<std::string>{"rust:check", "rust:test", "rust:build"}));
  // The tasks are there when the open ends, but the branch may arrive later and is waited for.
  EXPECT_TRUE(testing::eventually([&] { return *live.state->git_branch.read() == "main"; }));
}

}  // namespace
}  // namespace vy::app

namespace vy::app {
namespace {

// Compares plain text, not path parts: the prefix ".ostrel" also matches ".ostrel-staging". Nodes
// without a file path are passed over before the path is read.
bool any_node_below(const AppState& state, const std::string& folder) {
  const auto snapshot = state.graph_snapshot.read();
  return std::any_of(snapshot->nodes.begin(), snapshot->nodes.end(), [&](const GraphNode& node) {
    return node.meta.file_path && node.meta.file_path->starts_with(folder);
  });
}

// An apply killed after its last move, before the commit was marked: the open rolls it back
// before the index is built, and the status line names what it restored.
TEST(OpenWorkspace, AnInterruptedApplyIsRolledBackFirstAndNamedInTheStatusLine) {
  const std::string main_text = "def main():\n    return 1\n";
  // Two files that exist and one that does not, so the rollback has both to put texts back and to
  // remove a file.
  const std::vector<StagedChange> changes = {
      {"main.py", "def changed():\n    return 2\n", false},
      {"util.py", "def util_changed():\n    return 2\n", false},
      {"new.py", "def new():\n    pass\n", false}};
  // An existing file takes two moves and a new one takes one: 2 * 2 + 1 = 5, and 2 + 5 + 1 = 8. A
  // change to the list above changes this number.
  constexpr int kAfterTheLastMove = 8;  // plan (2), five moves, their flush
  for (const bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "ru-RU" : "en");
    test::TempWorkspace ws("vy-open-killed");
    ws.write_file("main.py", main_text);
    ws.write_file("util.py", "def util():\n    return 1\n");
    // The apply runs in a child so that the kill does not end the test. It must really have been
    // killed, or there would be nothing to recover.
    ASSERT_TRUE(test::killed(
        test::apply_in_child(ws.root(), changes, test::kill_at_step(kAfterTheLastMove))));
    testing::LiveState live;
    if (russian) live.set_russian();
    live.open_and_wait(ws.root());
    // The count of 3 includes new.py, whose restoring means that it is removed.
    EXPECT_EQ(live.status(), russian ? "Восстановлено файлов прерванного применения: 3"
                                     : "Restored 3 files of an interrupted apply");
    EXPECT_EQ(ws.read_file("main.py"), main_text);
    EXPECT_FALSE(ws.exists("new.py"));
    EXPECT_FALSE(ws.exists(".ostrel-staging"));
    EXPECT_TRUE(has_file(*live.state, "main.py"));
    // The new file was in the folder when the open began; its absence from the graph shows that
    // the rollback ran before indexing.
    EXPECT_FALSE(has_file(*live.state, "new.py"));
    EXPECT_FALSE(any_node_below(*live.state, ".ostrel-staging"));
  }
}

// Whoever rewrites a file of the open workspace, a tab without unsaved edits shows the new text
// labelled saved, also when it was opened through a link; a tab with unsaved edits keeps them.
TEST(OpenWorkspace, CleanTabsFollowEveryWriterOfTheirFiles) {
  const struct {
    const char* name;
    std::function<void(const std::filesystem::path&, const std::string&)> write;
  } writers[] = {
      {"write_file or another window's save (a new file renamed over it)",
       [](const std::filesystem::path& file, const std::string& text) {
         // A failed ASSERT inside these lambdas leaves just the lambda; the test goes on and is
         // marked as failed.
         ASSERT_TRUE(replace_file(file, text));
       }},
      {"an apply",
       [](const std::filesystem::path& file, const std::string& text) {
         // The apply takes a folder and names relative to it, so the full path is split in two.
         ASSERT_TRUE(
             apply_staged_writes(file.parent_path(), {{file.filename().string(), text, false}}));
       }},
      {"another program writing in place",
       [](const std::filesystem::path& file, const std::string& text) {
         // Truncates and rewrites the same file instead of renaming a new one over it, so the
         // watcher sees other events than for the first writer.
         std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
       }},
  };
  test::TempWorkspace ws("vy-open-follow");
  ws.write_file("a.txt", "a\n");
  ws.write_file("b.txt", "b\n");
  // A relative link in the same folder: a change to a.txt has to reach the tab that is open under
  // the other name.
  std::filesystem::create_symlink("a.txt", ws.path("link.txt"));
  testing::LiveState live;
  live.open_and_wait(ws.root());
  const auto document = [&](const std::string& path) {
    auto documents = live.state->open_documents.read();
    for (const OpenDocument& d : *documents) {
      if (d.path == path) return d;
    }
    // A missing tab gives an empty document, which equals none of the expected ones and so fails
    // the comparison.
    return OpenDocument{};
  };
  int round = 0;
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    // The round number makes each text new, so a tab still showing the round before cannot pass.
    const std::string disk = "a by " + std::to_string(++round) + "\n";
    const std::string mine = "my unsaved b " + std::to_string(round) + "\n";
    // Read before the writer runs: this is the text the edited tab was last saved from, and it has
    // to stay after the file changes.
    const std::string saved_b = ws.read_file("b.txt");
    {
      // Sets all three tabs anew in one write, which ends before the writer touches the disk.
      auto documents = live.state->open_documents.write();
      const std::string a = ws.read_file("a.txt");
      *documents = {OpenDocument{"a.txt", a, a, false}, OpenDocument{"link.txt", a, a, false},
                    OpenDocument{"b.txt", mine, saved_b, true}};
    }
    // Written before a.txt, because the wait below watches just a.txt and its link; the change to
    // b.txt then comes ahead of the one waited for.
    writer.write(ws.path("b.txt"), "b by " + std::to_string(round) + "\n");
    writer.write(ws.path("a.txt"), disk);
    const OpenDocument shown_a{"a.txt", disk, disk, false};
    const OpenDocument shown_link{"link.txt", disk, disk, false};
    EXPECT_TRUE(testing::eventually(
        [&] { return document("a.txt") == shown_a && document("link.txt") == shown_link; }));
    // Repeats the condition of the wait so that a timeout prints the two documents and not just
    // "false".
    EXPECT_EQ(document("a.txt"), shown_a);
    EXPECT_EQ(document("link.txt"), shown_link);
    // The edited tab keeps its edits and the text it was saved from, so its save meets the check.
    EXPECT_EQ(document("b.txt"), (OpenDocument{"b.txt", mine, saved_b, true}));
  }
}

// An auto-fix killed after a repair: the open rolls the targets back to what they held before the
// Apply, keeps the one the user changed since, and says so once.
TEST(OpenWorkspace, ACutAutoFixIsRolledBackAndSaidOnce) {
  for (const bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "ru-RU" : "en");
    test::TempWorkspace ws("vy-open-cut-cycle");
    ws.write_file("main.py", "def main():\n    return 1\n");
    ws.write_file("util.py", "def util():\n    return 1\n");
    // The child shares the folder but not the memory; it must end here by signal or exit code and
    // never go back into the test runner.
    const pid_t child = ::fork();
    if (child == 0) {
      // What the cycle does around each of its writes, then the kill after the first repair.
      auto journal = CycleJournal::begin(std::filesystem::canonical(ws.root()));
      // main.py is written twice, first by the apply and then by the repair, so the rollback has
      // to go past the middle text to the one before the cycle.
      const std::vector<StagedChange> apply = {{"main.py", "def applied():\n", false}};
      const std::vector<StagedChange> repair = {{"main.py", "def repaired():\n", false},
                                                {"util.py", "def util_repaired():\n", false},
                                                {"new.py", "def new():\n", false}};
      // The journal is told of each write before it is made. Any failure ends the child with code
      // 1, which the parent's check for a kill then reports.
      if (!journal || !journal->before_write(apply) || !apply_staged_writes(ws.root(), apply) ||
          !journal->before_write(repair) || !apply_staged_writes(ws.root(), repair)) {
        ::_exit(1);
      }
      ::raise(SIGKILL);
    }
    ASSERT_TRUE(test::killed(test::wait_child(child)));
    // Changed after the kill, so the file no longer holds what the repair wrote and counts as the
    // user's own.
    ws.write_file("util.py", "def mine():\n    return 3\n");
    testing::LiveState live;
    if (russian) live.set_russian();
    live.open_and_wait(ws.root());
    const std::string earlier = only_recovered_path(ws, "util.py");
    ASSERT_FALSE(earlier.empty());
    EXPECT_EQ(live.status(),
              russian ? "Автоисправление было прервано и откачено. Сохранены ваши последующие "
                        "изменения в util.py; прежний текст — в " +
                            earlier
                      : "An auto-fix was cut off and rolled back. Kept your later changes to "
                        "util.py; its earlier text is in " +
                            earlier);
    EXPECT_EQ(ws.read_file("main.py"), "def main():\n    return 1\n");
    EXPECT_EQ(ws.read_file("util.py"), "def mine():\n    return 3\n");
    // The text moved aside is the one from before the cycle, not the repaired one that the user's
    // text replaced.
    EXPECT_EQ(ws.read_file(earlier), "def util():\n    return 1\n");
    EXPECT_FALSE(ws.exists("new.py"));
    EXPECT_FALSE(ws.exists(".ostrel-staging"));

    // Has its own empty state folder, so the missing notice is owed to the workspace itself and
    // not to something the program remembered. The Russian setting is not carried over either,
    // hence English in both rounds.
    testing::LiveState again;
    again.open_and_wait(ws.root());
    EXPECT_EQ(again.status(), "Indexed " + ws.root().string());
  }
}

// The same folder opened again at once (its argument at start, then the palette): the first open
// recovers the killed apply and is replaced; the notice is the recovery's, so the later open shows
// it, once.
TEST(OpenWorkspace, ARecoveryWhoseOpenIsReplacedIsToldByTheNextOpenOfTheFolder) {
  const std::vector<StagedChange> changes = {{"main.py", "def changed():\n    return 2\n", false},
                                             {"util.py", "def util_changed():\n", false}};
  // Both files exist, so they take two moves each: 2 + 2 * 2 = 6.
  constexpr int kAfterTheLastMove = 6;  // plan (2), four moves
  for (const bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "ru-RU" : "en");
    test::TempWorkspace ws("vy-open-twice");
    ws.write_file("main.py", "def main():\n    return 1\n");
    ws.write_file("util.py", "def util():\n    return 1\n");
    ASSERT_TRUE(test::killed(
        test::apply_in_child(ws.root(), changes, test::kill_at_step(kAfterTheLastMove))));
    testing::LiveState live;
    if (russian) live.set_russian();
    // The first open, replaced by a later one while it builds: after its recovery ran.
    bool replaced = false;
    WorkspaceJobOptions options;
    // std::exchange returns the old value: false at the first step, which raises the generation,
    // and true afterwards, so it goes up just once. With first at 1 the state moves to 2 and the
    // running job is stale.
    options.build_step = [&](std::uint64_t, std::uint64_t) {
      if (std::exchange(replaced, true)) return;
      ++live.state->workspace.write()->workspace_generation;
    };
    std::uint64_t first = 0;
    {
      // Sets the root and the generation by hand, because the job is called directly below and not
      // through the operation that starts it.
      auto workspace = live.state->workspace.write();
      workspace->workspace_root = ws.root();
      first = ++workspace->workspace_generation;
    }
    // Being replaced is not an error, so the job still returns success.
    ASSERT_TRUE(open_workspace(ws.root(), live.state, first, russian, options).has_value());
    ASSERT_TRUE(replaced);
    const std::string restored = russian ? "Восстановлено файлов прерванного применения: 2"
                                         : "Restored 2 files of an interrupted apply";
    // The replaced job may not write the status line, although the next two checks show that its
    // recovery was carried out.
    EXPECT_NE(live.status(), restored);
    EXPECT_EQ(ws.read_file("main.py"), "def main():\n    return 1\n");
    EXPECT_FALSE(ws.exists(".ostrel-staging"));

    // This open finds nothing left to recover, yet it shows the notice that the first one could
    // not.
    live.open_and_wait(ws.root());
    EXPECT_EQ(live.status(), restored);
    // The notice has now been shown and must not come back, so the usual closing line appears.
    live.open_and_wait(ws.root());
    EXPECT_EQ(live.status(),
              (russian ? "Индексация завершена: " : "Indexed ") + ws.root().string());
  }
}

// The user changed one of the files after the crash: it keeps their text, its earlier text is moved
// out of the hidden folder, and the status line says where; the next open says nothing of it.
TEST(OpenWorkspace, AFileChangedAfterAnInterruptedApplyIsKeptAndNamed) {
  const std::vector<StagedChange> changes = {{"main.py", "def changed():\n    return 2\n", false},
                                             {"util.py", "def util_changed():\n", false}};
  // Two existing files with two moves each: 2 + 4 = 6, with both new texts in place when the kill
  // comes.
  constexpr int kAfterTheLastMove = 6;  // plan (2), four moves
  for (const bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "ru-RU" : "en");
    test::TempWorkspace ws("vy-open-kept");
    ws.write_file("main.py", "def main():\n    return 1\n");
    ws.write_file("util.py", "def util():\n    return 1\n");
    ASSERT_TRUE(test::killed(
        test::apply_in_child(ws.root(), changes, test::kill_at_step(kAfterTheLastMove))));
    ws.write_file("util.py", "def mine():\n    return 3\n");
    testing::LiveState live;
    if (russian) live.set_russian();
    live.open_and_wait(ws.root());
    const std::string earlier = only_recovered_path(ws, "util.py");
    ASSERT_FALSE(earlier.empty());
    // The count is 1, as just main.py was put back; util.py is named as kept instead. The wording
    // "1 files" is compared literally, so the count does not change the noun.
    EXPECT_EQ(live.status(),
              russian ? "Восстановлено файлов прерванного применения: 1. Сохранены ваши "
                        "последующие изменения в util.py; прежний текст — в " +
                            earlier
                      : "Restored 1 files of an interrupted apply. Kept your later changes to "
                        "util.py; its earlier text is in " +
                            earlier);
    EXPECT_EQ(ws.read_file(earlier), "def util():\n    return 1\n");
    EXPECT_EQ(ws.read_file("util.py"), "def mine():\n    return 3\n");
    EXPECT_EQ(ws.read_file("main.py"), "def main():\n    return 1\n");
    EXPECT_FALSE(ws.exists(".ostrel-staging"));
    // The short prefix covers the staging folder and the recovered texts alike: they are on disk
    // below the root but must not show up in the graph.
    EXPECT_FALSE(any_node_below(*live.state, ".ostrel"));

    // A second program state over the same folder; the recovered text is still there, and it alone
    // must not bring the notice back.
    testing::LiveState again;
    again.open_and_wait(ws.root());
    EXPECT_EQ(again.status(), "Indexed " + ws.root().string());
  }
}

}  // namespace
}  // namespace vy::app
