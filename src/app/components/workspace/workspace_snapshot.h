#pragma once
// What one frame of the workspace window draws, copied from the state at the frame's start one
// member lock at a time (never two at once). Only what the frame shows is copied: the saved
// threads only while the history dialog is open, the session only while the hub shows.

#include <optional>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/state/app_state.h"

namespace vy::app {

struct WorkspaceSnapshot {
  const ThemePalette* palette = nullptr;
  bool is_ru = false;
  bool architecture_visible = false;
  bool settings_open = false;
  bool create_project_dialog_open = false;
  bool profile_dialog_open = false;
  bool palette_open = false;
  bool explorer_visible = true;
  bool assistant_visible = true;
  bool execution_visible = false;
  bool chat_history_dialog_open = false;
  bool model_picker_open = false;
  bool project_panel_open = false;
  bool signed_in = false;
  std::optional<AuthUser> user;
  std::optional<std::string> account_message;
  bool account_busy = false;
  std::uint8_t account_mode = kDialogLogin;
  std::string branch;
  bool has_workspace = false;
  std::optional<std::string> active_file;
  std::vector<std::string> recent;
  std::vector<ChatThread> threads;
  std::optional<std::string> active_thread;
  std::vector<AllowedModel> models;
  ProviderKind provider_kind = ProviderKind::DeepSeek;
  std::string provider_model;
  bool session_available = false;
  bool show_diff_panel = false;

  // The hub takes the centre column: no architecture view, no workspace, no active file.
  bool shows_hub() const { return !architecture_visible && !has_workspace && !active_file; }
};

WorkspaceSnapshot take_workspace_snapshot(const AppState& state);

// The diff panel shows the active file's unsaved edits while no proposal is under review.
bool diff_panel_shown(const AppState& state, const std::optional<std::string>& active_file);

// The saved session names a workspace root that is not blank.
bool session_available(const AppState& state);

}  // namespace vy::app
