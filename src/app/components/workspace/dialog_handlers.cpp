// The dialogs' controls and the events of their inputs (the submissions are in submissions.cpp).
#include "app/components/workspace/workspace_texts.h"
#include "app/components/workspace/workspace_view.h"
#include "app/state/account_ops.h"
#include "app/state/chat/chat_thread_ops.h"
#include "app/state/provider_ops.h"

namespace vy::app {

using namespace ui;
namespace tx = workspace_texts;

namespace {

// The history and the model dialog share their close path, so both flags are cleared whichever of
// them is open. It does not notify; each caller does so once its other changes are made.
void close_assistant_flags(AppState& state) {
  *state.chat_history_modal.write() = false;
  *state.model_picker_modal.write() = false;
}

// The model to fall back on when the catalogue lists none for a provider. Every kind but Ollama
// gets "deepseek-chat", so a new provider kind needs its own case here.
std::string_view default_model(ProviderKind kind) {
  return kind == ProviderKind::Ollama ? "llama3.1" : "deepseek-chat";
}

}  // namespace

void WorkspaceView::close_create_project_dialog(Context<WorkspaceView>& cx) {
  *state->create_project_modal.write() = false;
  cx.notify();
}

void WorkspaceView::clear_password_input(Context<WorkspaceView>& cx) {
  password_input.update(cx.app(), [](TextInput& in, Context<TextInput>& icx) { in.clear(icx); });
}

// The password is cleared on every close that comes through here, so that it is not still in the
// field when the dialog opens again. The other inputs are left alone.
void WorkspaceView::close_account_dialog(Context<WorkspaceView>& cx) {
  *state->profile_modal.write() = false;
  clear_password_input(cx);
  cx.notify();
}

// Closing goes through close_account_dialog rather than the flag alone, so that the password is
// cleared on sign-out too.
void WorkspaceView::logout_and_close_profile(Context<WorkspaceView>& cx) {
  sign_out(state);
  close_account_dialog(cx);
}

// Switches the form's mode only; no input is cleared here, so what was typed carries over to the
// other tab.
void WorkspaceView::on_login_tab_click(Context<WorkspaceView>& cx) {
  state->account.write()->dialog_mode = kDialogLogin;
  cx.notify();
}

void WorkspaceView::on_register_tab_click(Context<WorkspaceView>& cx) {
  state->account.write()->dialog_mode = kDialogRegister;
  cx.notify();
}

void WorkspaceView::close_assistant_dialogs(Context<WorkspaceView>& cx) {
  close_assistant_flags(*state);
  cx.notify();
}

void WorkspaceView::new_chat_from_history(Context<WorkspaceView>& cx) {
  start_new_chat(*state);
  close_assistant_flags(*state);
  cx.notify();
}

// The thread is opened before the flags are cleared and the view is notified, so the next draw
// sees both changes together.
void WorkspaceView::open_history_thread(const std::string& thread_id, Context<WorkspaceView>& cx) {
  open_chat_thread(*state, thread_id);
  close_assistant_flags(*state);
  cx.notify();
}

// Switching provider also has to replace the model, since the old one belongs to the old provider.
// The dialog stays open, so that one of the new provider's models can be picked next.
void WorkspaceView::choose_assistant_provider(const std::vector<AllowedModel>& models,
                                              ProviderKind kind, Context<WorkspaceView>& cx) {
  std::string model(default_model(kind));
  // The first entry of that provider wins. With Ollama "a", DeepSeek "b" and DeepSeek "c",
  // choosing DeepSeek gives "b"; with the Ollama entry alone it gives "deepseek-chat".
  for (const AllowedModel& entry : models) {
    if (entry.provider == kind) {
      model = entry.model;
      break;
    }
  }
  {
    // Kind and model are set through one write handle, and the block ends it before the settings
    // are saved from the same state.
    auto provider = state->provider_settings.write();
    provider->kind = kind;
    provider->model = model;
  }
  save_provider_settings(*state);
  const bool is_ru = ui_locale_is_russian(*state);
  set_status_string(*state, std::string(tx::kSelectedModel.in(is_ru)) + model);
  cx.notify();
}

// Leaves the provider kind as it is, so the model must belong to the current provider; the dialog
// keeps to this by listing no others. Unlike a change of provider, it closes the dialog.
void WorkspaceView::choose_assistant_model(const std::string& model, Context<WorkspaceView>& cx) {
  state->provider_settings.write()->model = model;
  save_provider_settings(*state);
  close_assistant_flags(*state);
  raise_ui_revision(*state);  // the assistant panel shows the model
  cx.notify();
}

void WorkspaceView::on_open_path_input_event(const TextInputEvent& event,
                                             Context<WorkspaceView>& cx) {
  if (event.get<TextInputEvent::Submitted>() != nullptr) {
    submit_open_project(cx);
  } else if (event.get<TextInputEvent::Dismissed>() != nullptr) {
    *state->open_project_modal.write() = false;
    cx.notify();
  }
}

// Only Submitted and Dismissed matter here; other input events fall through with no effect.
void WorkspaceView::on_create_project_input_event(const TextInputEvent& event,
                                                  Context<WorkspaceView>& cx) {
  if (event.get<TextInputEvent::Submitted>() != nullptr) {
    submit_create_project(cx);
  } else if (event.get<TextInputEvent::Dismissed>() != nullptr) {
    close_create_project_dialog(cx);
  }
}

void WorkspaceView::on_account_input_event(const TextInputEvent& event,
                                           Context<WorkspaceView>& cx) {
  if (event.get<TextInputEvent::Submitted>() != nullptr) {
    submit_auth_form(cx);
  } else if (event.get<TextInputEvent::Dismissed>() != nullptr) {
    // Not just the flag: this path also clears the password.
    close_account_dialog(cx);
  }
}

}  // namespace vy::app
