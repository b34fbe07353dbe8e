#pragma once
// The settings panel: the Assistant tab (sign-in notice, the gateway's model catalogue with the
// provider and model choice, the system instruction) and the Interface tab (theme, interface
// language, automatic update check and the update button), over a footer whose Apply stores the
// instruction. The workspace window builds one and shows it inside its settings modal.
//
// The view keeps only its own fields between drawings: the tab, the body's scroll position and the
// instruction input, whose unapplied text survives closing and reopening the modal. Every drawing
// copies what it shows from the state, one member lock at a time. Each control acts on a left
// press, takes the view for the action and redraws it; the slow work (catalogue, update check and
// install) runs on the state's jobs, which raise the UI revision when they write.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/components/text_input/text_input.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

enum class SettingsTab : std::uint8_t { Assistant = 0, Interface = 1 };

class SettingsView {
 public:
  // Builds the view; with a signed-in account it starts one catalogue fetch.
  static ui::Entity<SettingsView> create(ui::Window& window, ui::App& app,
                                         std::shared_ptr<AppState> state);

  ui::AnyElement render(ui::Window& window, ui::Context<SettingsView>& cx);

  // ---- Assistant actions: each saves the provider settings and sets the status line.
  // Stores the input's text, trimmed, as the system instruction.
  void apply_assistant_settings(ui::Context<SettingsView>& cx);
  // Stores the kind and the model exactly as given.
  void select_model(ProviderKind kind, std::string model, ui::Context<SettingsView>& cx);
  // Stores the kind; the model follows model_after_provider_switch. Refills the input.
  void select_provider(ProviderKind kind, ui::Context<SettingsView>& cx);

  // ---- Interface and update actions.
  // The Assistant tab reloads the catalogue on every press.
  void select_tab(SettingsTab tab, ui::Context<SettingsView>& cx);
  void choose_theme(std::string_view mode, ui::Context<SettingsView>& cx);
  void choose_language(std::string_view locale, ui::Context<SettingsView>& cx);
  void toggle_auto_update(ui::Context<SettingsView>& cx);
  // Installs the update a check found, otherwise checks.
  void check_or_install_update(ui::Context<SettingsView>& cx);

  // Puts the saved system instruction into the input (unapplied text is replaced).
  void sync_instruction_input(ui::App& app);
  // Enter applies; every other event of the input is ignored.
  void on_instruction_input_event(const TextInputEvent& event, ui::Context<SettingsView>& cx);

  std::shared_ptr<AppState> state;
  ui::Entity<TextInput> instruction_input;
  ui::ScrollHandle scroll_handle;
  ui::Subscription instruction_subscription;
  SettingsTab active_tab = SettingsTab::Assistant;
};

}  // namespace vy::app
