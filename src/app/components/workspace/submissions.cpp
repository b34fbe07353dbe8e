// The submissions of the create-project, open-project and account dialogs, and the account
// dialog's opening from the rail. They only check the typed texts, close the dialog and hand the
// work to a state operation or a job; a refused one leaves the dialog and its inputs as they are
// and says why in the status line.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/components/workspace/blank_project.h"
#include "app/components/workspace/workspace_texts.h"
#include "app/components/workspace/workspace_view.h"
#include "app/state/account_ops.h"
#include "app/state/workspace_ops.h"
#include "core/support/unicode.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

namespace {

std::string content_of(App& app, const Entity<TextInput>& input) {
  return input.read(app).content();
}

void clear_input(App& app, const Entity<TextInput>& input) {
  input.update(app, [](TextInput& in, Context<TextInput>& cx) { in.clear(cx); });
}

void refuse(AppState& state, const TextPair& text) {
  set_status(state, text.in(ui_locale_is_russian(state)));
}

}  // namespace

void WorkspaceView::submit_open_project(Context<WorkspaceView>& cx) {
  const std::string typed = content_of(cx.app(), open_path_input);
  // Trimmed, with "~" and "~/…" as the home folder.
  std::optional<std::string> folder = expand_start_folder(typed);
  if (!folder) {
    refuse(*state, tx::kEnterProjectPath);
    return;
  }
  std::filesystem::path path(*folder);
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) {
    refuse(*state, tx::kProjectPathMissing);
    return;
  }
  confirm_unsaved_changes(
      [state = state, path = std::move(path)] {
        *state->open_project_modal.write() = false;
        (void)start_open_workspace(state, path);
      },
      cx);
  cx.notify();
}

void WorkspaceView::submit_create_project(Context<WorkspaceView>& cx) {
  const std::string parent_typed = content_of(cx.app(), parent_dir_input);
  const std::string name_typed = content_of(cx.app(), project_name_input);
  std::optional<std::string> parent = expand_start_folder(parent_typed);
  const std::string name(trim_white_space(name_typed));
  if (!parent || name.empty()) {
    refuse(*state, tx::kEnterParentAndName);
    return;
  }
  const bool is_ru = ui_locale_is_russian(*state);
  // Cancelled over unsaved changes, the dialog stays as it was.
  confirm_unsaved_changes(
      [state = state, parent = std::filesystem::path(*parent), name, is_ru] {
        *state->create_project_modal.write() = false;
        (void)spawn_create_blank_project(parent, name, state, is_ru);
      },
      cx);
  cx.notify();
}

void WorkspaceView::submit_auth_form(Context<WorkspaceView>& cx) {
  const std::uint8_t mode = state->account.read()->dialog_mode;
  if (mode == kDialogProfile) {
    start_profile_validation(state);
    cx.notify();
    return;
  }
  App& app = cx.app();
  const std::string server_typed = content_of(app, server_url_input);
  const std::string email_typed = content_of(app, email_input);
  std::string password = content_of(app, password_input);
  const std::string invite_typed = content_of(app, invite_code_input);
  const std::string_view server = trim_white_space(server_typed);
  const std::string_view email = trim_white_space(email_typed);
  const std::string_view invite = trim_white_space(invite_typed);
  if (server.empty() || email.empty() || trim_white_space(password).empty()) {
    refuse(*state, tx::kEnterAccountFields);
    return;
  }
  const bool registering = mode == kDialogRegister;
  if (registering && invite.empty()) {
    refuse(*state, tx::kInviteCodeRequired);
    return;
  }
  // The password goes as typed: spaces around it may be part of it.
  start_sign_in(state, server, registering, std::string(email), std::move(password),
                registering ? std::string(invite) : std::string());
  clear_password_input(cx);
  cx.notify();
}

void WorkspaceView::on_user_rail_click(Context<WorkspaceView>& cx) {
  const bool has_token = !trim_white_space(state->account.read()->token).empty();
  open_profile_modal(has_token ? kDialogProfile : kDialogLogin, cx);
}

void WorkspaceView::open_profile_modal(std::uint8_t mode, Context<WorkspaceView>& cx) {
  std::string server_url = state->account.read()->server_url;
  App& app = cx.app();
  server_url_input.update(app, [&](TextInput& in, Context<TextInput>& icx) {
    in.set_text(std::move(server_url), icx);
  });
  clear_input(app, email_input);
  clear_input(app, password_input);
  clear_input(app, invite_code_input);
  open_account_dialog(*state, mode);
  if (mode == kDialogProfile && !state->account.read()->user.has_value()) {
    start_profile_validation(state);
  }
  cx.notify();
}

}  // namespace vy::app
