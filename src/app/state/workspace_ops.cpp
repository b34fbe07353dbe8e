/*
 * Resets and updates the workspace part of the application state and hands the slow work to the
 * job runner. Opening and closing both raise the workspace generation, and the open, reindex and
 * branch jobs carry the generation they started with, so a result can be matched to its workspace.
 * The resets take one lock after another, not one lock over everything, and raise the revision
 * counters so that views notice. Session, layout, recent list and theme mode are written to the
 * key-value store as text.
 */
#include "app/state/workspace_ops.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "app/state/store_saves.h"
#include "core/support/json.h"

namespace vy::app {
namespace {

// The write guard ends with its statement, so the revision goes up after the lock is released and
// a reader reacting to it finds the empty snapshot.
void reset_map_and_snapshot(AppState& state) {
  *state.graph_snapshot.write() = GraphSnapshot{};
  raise_graph_revision(state);
}

void store(AppState& state, std::string_view key, std::string value) {
  save_store_entries(state, {{key, std::move(value)}});
}

// The read guard is a temporary that ends with its own statement, so the write lock is requested
// while this call holds no read lock on the same flag.
void toggle(RwLock<bool>& flag) {
  const bool value = *flag.read();
  *flag.write() = !value;
}

}  // namespace

TaskHandle start_open_workspace(const std::shared_ptr<AppState>& state,
                                std::filesystem::path root) {
  std::shared_ptr<AppState> job_state = state;
  // Taken once at the start and carried by the job, so a later locale change does not mix
  // languages within one job's messages.
  const bool russian = ui_locale_is_russian(*state);
  std::uint64_t generation = 0;
  {
    auto workspace = state->workspace.write();
    // Raised before the members are cleared, so a job comparing generations can tell that it is
    // outdated even while the reset is still under way.
    generation = ++workspace->workspace_generation;
  }
  std::unique_ptr<WorkspaceWatch> old_watcher;
  {
    auto workspace = state->workspace.write();
    // Copied, because the path itself is moved into the job at the end.
    workspace->workspace_root = root;
    workspace->graph_index = nullptr;  // jobs that hold the old index keep it alive
    workspace->tasks.clear();
    old_watcher = std::move(workspace->watcher);
    workspace->indexing_done = 0;
    workspace->indexing_total = 0;
    workspace->index_ready = false;
    // Indexing already counts as active and visible with 0 of 0 files, so the progress display
    // does not wait for the job to begin.
    workspace->indexing_active = true;
    workspace->indexing_visible = true;
    workspace->indexing_phase = kIndexingCountingFiles;
  }
  old_watcher.reset();  // stops the old watch outside the lock
  *state->graph_snapshot.write() = GraphSnapshot{};
  raise_graph_revision(*state);
  raise_ui_revision(*state);
  raise_tree_revision(*state);
  *state->map_layout.write() = PhysicsGraph{};
  state->open_documents.write()->clear();
  state->lsp_pending_changes.lock()->clear();
  *state->active_file.write() = std::nullopt;
  state->git_branch.write()->clear();
  // Raised again because the documents, active file and branch were cleared after the first raise;
  // a view that redrew in between would keep showing the old ones.
  raise_ui_revision(*state);
  reset_diagnostics(*state);
  // Has to follow the change of root above, since it gets only the state and must restore the
  // thread of the new workspace.
  restore_workspace_chat(*state);
  *state->chat_history_modal.write() = false;
  *state->model_picker_modal.write() = false;
  *state->project_menu_open.write() = false;
  return state->jobs->open_workspace(std::move(job_state),
                                     OpenWorkspaceJob{std::move(root), generation, russian});
}

void close_project(const std::shared_ptr<AppState>& state) {
  std::map<std::uint64_t, TaskHandle> runs;
  {
    auto terminal_runs = state->terminal_runs.lock();
    // The swap empties the shared map and moves the handles out, so the aborts below run without
    // the lock and cannot block code that needs it.
    runs.swap(*terminal_runs);
  }
  for (auto& [tab, handle] : runs) handle.abort();
  runs.clear();
  std::unique_ptr<WorkspaceWatch> old_watcher;
  {
    auto workspace = state->workspace.write();
    // Jobs of the closed project now hold an older generation than the state, even though no new
    // workspace follows.
    ++workspace->workspace_generation;
    workspace->workspace_root.reset();
    workspace->graph_index = nullptr;
    workspace->tasks.clear();
    old_watcher = std::move(workspace->watcher);
    workspace->indexing_done = 0;
    workspace->indexing_total = 0;
    workspace->index_ready = false;
    workspace->indexing_active = false;
    workspace->indexing_visible = false;
    workspace->indexing_phase = kIndexingIdle;
  }
  old_watcher.reset();
  state->open_documents.write()->clear();
  state->lsp_pending_changes.lock()->clear();
  *state->active_file.write() = std::nullopt;
  reset_map_and_snapshot(*state);
  raise_ui_revision(*state);
  *state->map_layout.write() = PhysicsGraph{};
  state->git_branch.write()->clear();
  *state->terminal_tabs.write() = TerminalTabs{};
  raise_ui_revision(*state);
  reset_diagnostics(*state);
  restore_workspace_chat(*state);
  set_status(*state, localized(*state, "Project closed", "Проект закрыт"));
}

void start_reindex_workspace(const std::shared_ptr<AppState>& state) {
  std::shared_ptr<GraphIndex> index;
  std::uint64_t generation = 0;
  {
    auto workspace = state->workspace.read();
    // Index and generation are read under one lock so they belong together. The shared pointer
    // keeps the index alive if the project is closed while the job runs.
    index = workspace->graph_index;
    generation = workspace->workspace_generation;
  }
  if (!index) {
    set_status(*state, localized(*state, "No workspace opened", "Workspace не открыт"));
    return;
  }
  const bool russian = ui_locale_is_russian(*state);
  (void)state->jobs->reindex_workspace(state,
                                       ReindexWorkspaceJob{std::move(index), generation, russian});
}

void refresh_git_branch(const std::shared_ptr<AppState>& state) {
  std::optional<std::filesystem::path> root;
  std::uint64_t generation = 0;
  {
    auto workspace = state->workspace.read();
    root = workspace->workspace_root;
    generation = workspace->workspace_generation;
  }
  if (!root) {
    state->git_branch.write()->clear();
    return;
  }
  (void)state->jobs->current_git_branch(state, GitBranchJob{std::move(*root), generation});
}

void save_session(AppState& state) {
  PersistedSession session;
  {
    auto workspace = state.workspace.read();
    // Without a workspace the root stays unset, and the session is still stored with whatever
    // active file there is.
    if (workspace->workspace_root) session.workspace_root = path_text(*workspace->workspace_root);
  }
  session.active_file = *state.active_file.read();
  store(state, keys::kSession, persisted_session_to_json(session));
}

std::optional<PersistedSession> load_session(const AppState& state) {
  auto kv = state.kv.read();
  auto text = kv_get(*kv, keys::kSession);
  // The value has two layers and an empty one at either level gives nullopt; only present text
  // reaches the parser.
  if (!text || !*text) return std::nullopt;
  return persisted_session_from_json(**text);
}

void add_recent_workspace(AppState& state, const std::filesystem::path& path) {
  std::string entry = path_text(path);
  std::vector<std::string> list;
  {
    auto recent = state.recent_workspaces.write();
    // The new path goes first and its old entry is skipped: adding C to A, B, C gives C, A, B. A
    // ninth entry drops the last one. Paths are compared as text, so two spellings of one folder
    // are two entries.
    list.push_back(entry);
    for (const std::string& old : *recent) {
      if (old != entry) list.push_back(old);
    }
    if (list.size() > kMaxRecentWorkspaces) list.resize(kMaxRecentWorkspaces);
    *recent = list;
  }
  store(state, keys::kRecentWorkspaces, json::dump_compact(json::OrderedJson(list)));
}

void save_layout(AppState& state) {
  PersistedLayout layout;
  {
    auto explorer = state.explorer_visible.read();
    auto assistant = state.assistant_visible.read();
    auto execution = state.execution_visible.read();
    layout = PersistedLayout{*explorer, *assistant, *execution};
  }
  store(state, keys::kLayout, persisted_layout_to_json(layout));
}

void toggle_explorer(AppState& state) {
  toggle(state.explorer_visible);
  // The flag must be flipped first, because save_layout reads the flags back from the state.
  save_layout(state);
}

void toggle_assistant_panel(AppState& state) {
  toggle(state.assistant_visible);
  save_layout(state);
}

void toggle_execution_panel(AppState& state) {
  toggle(state.execution_visible);
  save_layout(state);
}

void toggle_settings_panel(AppState& state) {
  // Not followed by save_layout, since the settings panel is not part of the stored layout.
  toggle(state.settings_visible);
}

void set_palette_open(AppState& state, bool open) {
  *state.palette_open.write() = open;
}

void set_theme_mode(AppState& state, std::string_view mode) {
  *state.theme_mode.write() = std::string(mode);
  store(state, keys::kThemeMode, std::string(mode));
}

}  // namespace vy::app
