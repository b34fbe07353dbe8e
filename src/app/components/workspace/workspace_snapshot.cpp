/*
 * Fills a WorkspaceSnapshot by reading the shared state member by member. The flags come first,
 * because later steps use them to decide which heavier data to copy. Two small predicates settle
 * the diff panel and the restorable session, the first working on the file path already copied, so
 * that the frame agrees with itself.
 */
#include "app/components/workspace/workspace_snapshot.h"

#include "app/state/chat/chat_thread_ops.h"
#include "app/state/workspace_ops.h"
#include "core/support/unicode.h"
#include "core/support/visible_name.h"

namespace vy::app {

bool diff_panel_shown(const AppState& state, const std::optional<std::string>& active_file) {
  if (!active_file) return false;
  // The temporary review lock ends with this statement, before the documents lock is taken.
  if (!state.review.read()->files.empty()) return false;
  auto documents = state.open_documents.read();
  for (const OpenDocument& document : *documents) {
    // The path's first match decides; an active file without an open document gives false.
    if (document.path == *active_file) return document.dirty;
  }
  return false;
}

bool session_available(const AppState& state) {
  std::optional<PersistedSession> session = load_session(state);
  // Trimming serves only this test: a root of "  " counts as none. Whether the folder exists is
  // checked later, by restore_last_session.
  return session && !trim_white_space(session->workspace_root).empty();
}

WorkspaceSnapshot take_workspace_snapshot(const AppState& state) {
  WorkspaceSnapshot s;
  s.palette = &theme_palette(*state.theme_mode.read());
  s.is_ru = ui_locale_is_russian(state);
  s.architecture_visible = *state.architecture_visible.read();
  s.settings_open = *state.settings_visible.read();
  s.create_project_dialog_open = *state.create_project_modal.read();
  s.profile_dialog_open = *state.profile_modal.read();
  s.palette_open = *state.palette_open.read();
  s.explorer_visible = *state.explorer_visible.read();
  s.assistant_visible = *state.assistant_visible.read();
  s.execution_visible = *state.execution_visible.read();
  s.chat_history_dialog_open = *state.chat_history_modal.read();
  s.model_picker_open = *state.model_picker_modal.read();
  {
    // The braces release the account lock before the next member is read.
    auto account = state.account.read();
    s.signed_in = !trim_white_space(account->token).empty();
    if (s.profile_dialog_open) {
      // What the server sent is drawn on one line, its direction and invisible characters shown.
      s.user = account->user;
      if (s.user) {
        s.user->email = visible_name(s.user->email);
        s.user->role = visible_name(s.user->role);
      }
      if (account->message) s.account_message = visible_name(*account->message);
      s.account_busy = account->busy;
      s.account_mode = account->dialog_mode;
    }
  }
  s.branch = *state.git_branch.read();
  s.has_workspace = state.workspace.read()->workspace_root.has_value();
  s.active_file = *state.active_file.read();
  s.recent = *state.recent_workspaces.read();
  if (s.chat_history_dialog_open) {
    s.threads = workspace_chat_threads(state);
    s.active_thread = *state.active_thread_id.read();
  }
  if (s.model_picker_open) s.models = *state.allowed_models.read();
  {
    auto provider = state.provider_settings.read();
    s.provider_kind = provider->kind;
    s.provider_model = provider->model;
  }
  // Needs architecture_visible, has_workspace and active_file set above: with their defaults
  // shows_hub() is true and the session would be loaded on every frame.
  if (s.shows_hub()) s.session_available = session_available(state);
  s.show_diff_panel = diff_panel_shown(state, s.active_file);
  s.project_panel_open = *state.project_menu_open.read();
  return s;
}

}  // namespace vy::app
