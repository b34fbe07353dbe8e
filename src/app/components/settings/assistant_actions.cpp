// The Assistant tab's actions: applying the instruction, choosing a model, switching the provider.
// Each changes the provider settings, saves them on this thread (only the kv writes: the API key's
// credential write is queued off it), sets the status line and redraws the view.

#include "app/components/settings/provider_choice.h"
#include "app/components/settings/settings_texts.h"
#include "app/components/settings/settings_view.h"
#include "app/state/provider_ops.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace {

// The status texts follow the panel's language rule, read after the save.
bool status_in_russian(const AppState& state) {
  return settings_russian(state.provider_settings.read()->locale);
}

}  // namespace

void SettingsView::apply_assistant_settings(ui::Context<SettingsView>& cx) {
  ProviderSettings copy = *state->provider_settings.read();
  copy.system_prompt = std::string(trim_white_space(instruction_input.read(cx.app()).content()));
  *state->provider_settings.write() = std::move(copy);
  save_provider_settings(*state);
  sync_instruction_input(cx.app());
  set_status(*state, settings_text(SettingsText::StatusAssistantSaved, status_in_russian(*state)));
  cx.notify();
}

void SettingsView::select_model(ProviderKind kind, std::string model,
                                ui::Context<SettingsView>& cx) {
  {
    auto settings = state->provider_settings.write();
    settings->kind = kind;
    settings->model = model;
  }
  save_provider_settings(*state);
  set_status_string(*state,
                    settings_text(SettingsText::StatusModel, status_in_russian(*state), model));
  cx.notify();
}

void SettingsView::select_provider(ProviderKind kind, ui::Context<SettingsView>& cx) {
  {
    auto settings = state->provider_settings.write();
    const ProviderKind previous = settings->kind;
    settings->kind = kind;
    settings->model = model_after_provider_switch(previous, kind, std::move(settings->model));
  }
  save_provider_settings(*state);
  sync_instruction_input(cx.app());
  set_status_string(*state, settings_text(SettingsText::StatusProviderSwitched,
                                          status_in_russian(*state), provider_display_name(kind)));
  cx.notify();
}

}  // namespace vy::app
