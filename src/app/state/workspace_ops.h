#pragma once
// Opening and closing a workspace, its reindex and git-branch lookup, the session, the recent
// workspaces, the panel layout, the theme mode and the window's dialog flags.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/app_state.h"

namespace vy::app {

inline constexpr std::size_t kMaxRecentWorkspaces = 8;

// Raises the workspace generation, resets every member of the previous workspace, restores the new
// root's newest chat thread and starts the open job with the new generation. Never refuses a path.
TaskHandle start_open_workspace(const std::shared_ptr<AppState>& state, std::filesystem::path root);

// Aborts the terminal runs, raises the generation and resets the workspace members; status "Project
// closed". Keeps the session, the recent list, the language servers and the window flags.
void close_project(const std::shared_ptr<AppState>& state);

// Starts the reindex job on the current graph index; "No workspace opened" while there is none.
void start_reindex_workspace(const std::shared_ptr<AppState>& state);

// Starts the git-branch lookup for the root; without a workspace the branch becomes "".
void refresh_git_branch(const std::shared_ptr<AppState>& state);

// Stores {workspace_root, active_file} under ide.session.v1 (a failed write is dropped).
void save_session(AppState& state);
// The stored session; nullopt when absent or unreadable.
std::optional<PersistedSession> load_session(const AppState& state);

// Puts the path first in recent_workspaces (no duplicate, at most 8) and stores the list.
void add_recent_workspace(AppState& state, const std::filesystem::path& path);

// Stores the three panel flags under ide.ui.layout.v1.
void save_layout(AppState& state);
void toggle_explorer(AppState& state);
void toggle_assistant_panel(AppState& state);
void toggle_execution_panel(AppState& state);
void toggle_settings_panel(AppState& state);
void set_palette_open(AppState& state, bool open);
// Stores the mode as given (any text; only exactly "dark" is the dark palette).
void set_theme_mode(AppState& state, std::string_view mode);

// The stored forms (compact JSON) and their strict readers: a duplicate, missing or mistyped member
// or an array form of another length is unreadable (nullopt).
std::string persisted_session_to_json(const PersistedSession& session);
std::optional<PersistedSession> persisted_session_from_json(std::string_view text);
std::string persisted_layout_to_json(const PersistedLayout& layout);
std::optional<PersistedLayout> persisted_layout_from_json(std::string_view text);

}  // namespace vy::app
