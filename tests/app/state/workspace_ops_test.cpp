// Workspace, session and layout operations against a recording job launcher.

#include <gtest/gtest.h>

#include "app/state/document_ops.h"
#include "app/state/recording_launcher.h"
#include "app/state/workspace_ops.h"

namespace vy::app {
namespace {

using testing::StateFixture;

// Fills the members a workspace open must reset.
void dirty_workspace_members(AppState& s) {
  // Each value written here differs from what the reset is expected to leave, so a member the
  // reset skips shows up as a failed check.
  s.open_documents.write()->push_back(OpenDocument{"a.ts", "x", "x", false});
  *s.active_file.write() = "a.ts";
  *s.git_branch.write() = "main";
  s.graph_snapshot.write()->nodes.resize(2);
  s.map_layout.write()->nodes.resize(1);
  s.problems.write()->problems.push_back(Problem{"a.ts", "lsp:ts", "bad", {}, 1, 2, {}});
  s.problems.write()->files_with_problems.insert("a.ts");
  s.problems.write()->diagnostics_running = true;
  s.lsp_results.write()->hover = "hover";
  s.lsp_results.write()->definitions.push_back(LspTarget{"b.ts", 1, 1});
  *s.chat_history_modal.write() = true;
  *s.model_picker_modal.write() = true;
  *s.project_menu_open.write() = true;
  *s.settings_visible.write() = true;
  // The navigation list and cursor are filled for the opposite reason, as is settings_visible
  // above: the open must leave them alone.
  s.nav_back.write()->push_back("old.ts");
  *s.editor_cursor.write() = EditorCursor{"a.ts", 3, 4};
}

// Follows three opens in a row. The recording launcher only notes each job, so the checks see what
// the open itself sets before any job has reported back.
TEST(WorkspaceOps, OpenResetsAndSecondOpenFencesTheFirstByGeneration) {
  StateFixture f;
  AppState& s = *f.state;
  dirty_workspace_members(s);
  // Read after the fill, so the later ui_before + 2 counts only what the open adds.
  const auto ui_before = s.ui_revision.load();

  start_open_workspace(f.state, "/ws/a");
  {
    auto ws = s.workspace.read();
    EXPECT_EQ(ws->workspace_root, std::filesystem::path("/ws/a"));
    EXPECT_EQ(ws->workspace_generation, 1U);
    EXPECT_TRUE(ws->indexing_active);
    EXPECT_TRUE(ws->indexing_visible);
    EXPECT_EQ(ws->indexing_phase, kIndexingCountingFiles);
    EXPECT_FALSE(ws->index_ready);
    EXPECT_EQ(ws->graph_index, nullptr);
  }
  EXPECT_TRUE(s.open_documents.read()->empty());
  EXPECT_FALSE(*s.active_file.read());
  EXPECT_EQ(*s.git_branch.read(), "");
  EXPECT_TRUE(s.graph_snapshot.read()->nodes.empty());
  EXPECT_TRUE(s.map_layout.read()->nodes.empty());
  EXPECT_TRUE(s.problems.read()->problems.empty());
  EXPECT_TRUE(s.problems.read()->files_with_problems.empty());
  EXPECT_FALSE(s.problems.read()->diagnostics_running);
  EXPECT_EQ(s.problems.read()->summary, "No diagnostics collected");
  EXPECT_EQ(*s.lsp_results.read(), LspResults{});
  EXPECT_FALSE(*s.chat_history_modal.read());
  EXPECT_FALSE(*s.model_picker_modal.read());
  EXPECT_FALSE(*s.project_menu_open.read());
  EXPECT_TRUE(*s.settings_visible.read()) << "other dialog flags stay";
  EXPECT_EQ(s.nav_back.read()->size(), 1U) << "navigation survives an open";
  EXPECT_TRUE(*s.editor_cursor.read());
  EXPECT_EQ(s.graph_revision.load(), 2U);
  EXPECT_EQ(s.tree_revision.load(), 2U);
  EXPECT_EQ(s.ui_revision.load(), ui_before + 2);
  EXPECT_EQ(*s.status_text.read(), "Ready") << "the open job writes the status, not this";

  // Opens again while the first job has not reported. Each recorded job keeps the root and
  // generation it was started with, 1 for /ws/a and 2 for /ws/b, which lets a late result be told
  // from a current one.
  start_open_workspace(f.state, "/ws/b");
  ASSERT_EQ(f.launcher->opens.size(), 2U);
  EXPECT_EQ(f.launcher->opens[0].root, std::filesystem::path("/ws/a"));
  EXPECT_EQ(f.launcher->opens[0].generation, 1U);
  EXPECT_EQ(f.launcher->opens[1].root, std::filesystem::path("/ws/b"));
  EXPECT_EQ(f.launcher->opens[1].generation, 2U);
  // The first open job is fenced: its generation is no longer the workspace's.
  EXPECT_NE(s.workspace.read()->workspace_generation, f.launcher->opens[0].generation);
  EXPECT_EQ(s.workspace.read()->workspace_generation, f.launcher->opens[1].generation);
  EXPECT_FALSE(f.launcher->opens[1].russian);

  // The language flag is taken at the time of the open: the job before this write carries false,
  // the one after it true.
  s.provider_settings.write()->locale = "ru-RU";
  start_open_workspace(f.state, "/ws/b");
  EXPECT_TRUE(f.launcher->opens.back().russian);
  EXPECT_EQ(f.launcher->opens.back().generation, 3U) << "reopening the same root is a new open";
}

TEST(WorkspaceOps, ReindexNeedsAGraphIndexAndCarriesTheGeneration) {
  StateFixture f;
  start_open_workspace(f.state, "/ws/a");
  // The root is set by now but graph_index is still null, and the index is what counts: no job is
  // recorded and the refusal is told through the status text.
  start_reindex_workspace(f.state);
  EXPECT_TRUE(f.launcher->reindexes.empty());
  EXPECT_EQ(*f.state->status_text.read(), "No workspace opened");

  auto index = std::make_shared<GraphIndex>(new_graph_index("/ws/a"));
  f.state->workspace.write()->graph_index = index;
  start_reindex_workspace(f.state);
  ASSERT_EQ(f.launcher->reindexes.size(), 1U);
  // Shared pointers compare by address, so the job must hold this very index and not a copy of it.
  EXPECT_EQ(f.launcher->reindexes[0].index, index);
  EXPECT_EQ(f.launcher->reindexes[0].generation, 1U);
}

TEST(WorkspaceOps, GitBranchLookupOnlyWithARoot) {
  StateFixture f;
  *f.state->git_branch.write() = "stale";
  // Without a root the old branch name is still cleared, but no lookup is started.
  refresh_git_branch(f.state);
  EXPECT_EQ(*f.state->git_branch.read(), "");
  EXPECT_TRUE(f.launcher->branches.empty());
  start_open_workspace(f.state, "/ws/a");
  refresh_git_branch(f.state);
  ASSERT_EQ(f.launcher->branches.size(), 1U);
  EXPECT_EQ(f.launcher->branches[0].root, std::filesystem::path("/ws/a"));
}

TEST(WorkspaceOps, CloseRefusesNothingAndResetsWhatItOwns) {
  StateFixture f;
  AppState& s = *f.state;
  // Closing without a workspace still resets and reports.
  close_project(f.state);
  EXPECT_EQ(*s.status_text.read(), "Project closed");
  // A close raises the generation too, even with nothing open. It goes from 0 to 1 here, to 2 with
  // the open below and to 3 with the second close, so jobs from an earlier generation no longer
  // match.
  EXPECT_EQ(s.workspace.read()->workspace_generation, 1U);

  start_open_workspace(f.state, "/ws/a");
  // Filled after the open, which would have cleared much of it. The two operations differ on
  // project_menu_open: the open resets it, the close keeps it.
  dirty_workspace_members(s);
  add_recent_workspace(s, "/ws/a");
  // Saved while the root is set, so the check near the end can tell that the close leaves the
  // stored session as it was.
  save_session(s);
  s.terminal_tabs.write()->tabs.push_back(TerminalTab{});
  s.terminal_tabs.write()->next_tab_id = 5;
  s.terminal_tabs.write()->active_tab_id = 4;
  Runtime& runtime = *f.runtime;
  // The task ends only when asked to stop, so the join after the close would hang if the close
  // failed to abort it.
  TaskHandle run = runtime.spawn("terminal run", [](std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  // The map gets a copy of the handle; the local one stays usable after the close has emptied the
  // map.
  s.terminal_runs.lock()->emplace(4, run);
  s.provider_settings.write()->locale = "ru-RU";

  close_project(f.state);
  run.join();  // aborted: the loop above ends only on a stop request
  EXPECT_TRUE(run.is_aborted());
  EXPECT_TRUE(s.terminal_runs.lock()->empty());
  {
    auto ws = s.workspace.read();
    EXPECT_FALSE(ws->workspace_root);
    EXPECT_EQ(ws->workspace_generation, 3U);
    EXPECT_FALSE(ws->indexing_active);
    EXPECT_FALSE(ws->indexing_visible);
    EXPECT_EQ(ws->indexing_phase, kIndexingIdle);
  }
  EXPECT_EQ(*s.terminal_tabs.read(), TerminalTabs{});
  EXPECT_TRUE(s.open_documents.read()->empty());
  EXPECT_FALSE(*s.active_file.read());
  EXPECT_EQ(*s.git_branch.read(), "");
  EXPECT_TRUE(s.graph_snapshot.read()->nodes.empty());
  EXPECT_TRUE(s.problems.read()->problems.empty());
  EXPECT_EQ(s.problems.read()->summary, "Диагностика ещё не собиралась");
  EXPECT_EQ(*s.status_text.read(), "Проект закрыт");
  // Kept: the window flags, navigation, the recent list and the stored session.
  EXPECT_TRUE(*s.project_menu_open.read());
  EXPECT_EQ(s.nav_back.read()->size(), 1U);
  EXPECT_EQ(*s.recent_workspaces.read(), std::vector<std::string>{"/ws/a"});
  EXPECT_EQ(load_session(s)->workspace_root, "/ws/a");
  EXPECT_EQ(f.launcher->opens.size(), 1U) << "closing starts no job";
}

TEST(WorkspaceOps, RecentWorkspacesKeepEightWithTheReopenedFirst) {
  StateFixture f;
  // Nine roots go into a list of eight, so the first one added, /ws/1, drops off the far end.
  for (int i = 1; i <= 9; ++i) add_recent_workspace(*f.state, "/ws/" + std::to_string(i));
  std::vector<std::string> expected;
  for (int i = 9; i >= 2; --i) expected.push_back("/ws/" + std::to_string(i));
  EXPECT_EQ(*f.state->recent_workspaces.read(), expected);

  // A root already listed moves to the front and nothing drops: 5 9 8 7 6 4 3 2. /WS/5 differs in
  // case and counts as a new entry, which pushes out /ws/2.
  add_recent_workspace(*f.state, "/ws/5");
  add_recent_workspace(*f.state, "/WS/5");
  expected = {"/WS/5", "/ws/5", "/ws/9", "/ws/8", "/ws/7", "/ws/6", "/ws/4", "/ws/3"};
  EXPECT_EQ(*f.state->recent_workspaces.read(), expected);
  EXPECT_EQ(f.on_disk(keys::kRecentWorkspaces),
            R"(["/WS/5","/ws/5","/ws/9","/ws/8","/ws/7","/ws/6","/ws/4","/ws/3"])");
}

TEST(WorkspaceOps, SessionRoundTripAndUnreadableForms) {
  StateFixture f;
  AppState& s = *f.state;
  save_session(s);
  EXPECT_EQ(f.on_disk(keys::kSession), R"({"workspace_root":"","active_file":null})");
  start_open_workspace(f.state, "/ws/ä");
  *s.active_file.write() = "src/main.rs";
  save_session(s);
  EXPECT_EQ(f.on_disk(keys::kSession), R"({"workspace_root":"/ws/ä","active_file":"src/main.rs"})");
  EXPECT_EQ(load_session(s), (PersistedSession{"/ws/ä", "src/main.rs"}));

  struct Form {
    std::string text;
    std::optional<PersistedSession> expected;
  };
  // An object or a two-element array is accepted; active_file may be missing or null, and extra
  // members are ignored. A missing or non-string root, a repeated member or an array of another
  // length makes the whole session unreadable, with no partial result.
  for (const Form& form :
       std::vector<Form>{{R"({"workspace_root":"/a"})", PersistedSession{"/a", std::nullopt}},
                         {R"({"workspace_root":"/a","active_file":null,"extra":1})",
                          PersistedSession{"/a", std::nullopt}},
                         {R"(["/a","b"])", PersistedSession{"/a", "b"}},
                         {R"({"active_file":"b"})", std::nullopt},
                         {R"({"workspace_root":"/a","workspace_root":"/b"})", std::nullopt},
                         {R"({"workspace_root":1})", std::nullopt},
                         {R"(["/a"])", std::nullopt},
                         {R"(["/a","b","c"])", std::nullopt},
                         {"not json", std::nullopt}}) {
    SCOPED_TRACE(form.text);
    {
      // Writes the text straight into the store, past save_session, and lets go of the handle
      // before load_session reads it.
      auto kv = s.kv.write();
      ASSERT_TRUE(kv_set(*kv, keys::kSession, form.text));
    }
    EXPECT_EQ(load_session(s), form.expected);
  }
}

TEST(WorkspaceOps, LayoutToggleThemeAndFlagsRoundTrip) {
  StateFixture f;
  AppState& s = *f.state;
  toggle_explorer(s);
  EXPECT_FALSE(*s.explorer_visible.read());
  // Each save holds all three flags, so the two untouched ones show their starting values, true
  // and false.
  EXPECT_EQ(f.on_disk(keys::kLayout),
            R"({"explorer_visible":false,"assistant_visible":true,"execution_visible":false})");
  toggle_execution_panel(s);
  toggle_assistant_panel(s);
  EXPECT_EQ(f.on_disk(keys::kLayout),
            R"({"explorer_visible":false,"assistant_visible":false,"execution_visible":true})");
  toggle_explorer(s);
  EXPECT_TRUE(*s.explorer_visible.read());

  set_theme_mode(s, "Dark");
  EXPECT_EQ(*s.theme_mode.read(), "Dark");
  EXPECT_EQ(f.on_disk(keys::kThemeMode), "Dark");

  toggle_settings_panel(s);
  EXPECT_TRUE(*s.settings_visible.read());
  set_palette_open(s, true);
  EXPECT_TRUE(*s.palette_open.read());
  EXPECT_EQ(s.ui_revision.load(), 1U) << "toggles, theme and layout saves do not raise it";

  // A later start reads back what was stored.
  auto reloaded = load_app_state(f.runtime, f.launcher, f.credentials);
  // The explorer flag equals its starting value, so assistant and execution, both flipped from
  // theirs, are the ones that prove the stored layout was read.
  EXPECT_TRUE(*reloaded->explorer_visible.read());
  EXPECT_FALSE(*reloaded->assistant_visible.read());
  EXPECT_TRUE(*reloaded->execution_visible.read());
  EXPECT_EQ(*reloaded->theme_mode.read(), "Dark");
  EXPECT_FALSE(*reloaded->settings_visible.read()) << "not persisted";
}

}  // namespace
}  // namespace vy::app
