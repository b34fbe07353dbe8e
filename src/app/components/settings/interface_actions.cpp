// The tab buttons' and the Interface tab's actions. Each hands the work to a state operation and
// redraws the view; the catalogue, the update check and the install run on jobs that raise the UI
// revision when they write, so their outcome shows without another input.

#include "app/components/settings/settings_texts.h"
#include "app/components/settings/settings_view.h"
#include "app/state/account_ops.h"
#include "app/state/provider_ops.h"
#include "app/state/update_ops.h"
#include "app/state/workspace_ops.h"

namespace vy::app {

void SettingsView::select_tab(SettingsTab tab, ui::Context<SettingsView>& cx) {
  active_tab = tab;
  if (tab == SettingsTab::Assistant) refresh_allowed_models(state);
  cx.notify();
}

void SettingsView::choose_theme(std::string_view mode, ui::Context<SettingsView>& cx) {
  set_theme_mode(*state, mode);
  raise_ui_revision(*state);  // every view of the window draws again in the new palette
  cx.notify();
}

void SettingsView::choose_language(std::string_view locale, ui::Context<SettingsView>& cx) {
  set_ui_locale(*state, locale);
  raise_ui_revision(*state);  // every view of the window draws again in the new language
  cx.notify();
}

void SettingsView::toggle_auto_update(ui::Context<SettingsView>& cx) {
  {
    auto update = state->update_state.write();
    update->settings.auto_check = !update->settings.auto_check;
  }
  save_update_settings(*state);
  const bool russian = settings_russian(state->provider_settings.read()->locale);
  set_status(*state, settings_text(SettingsText::StatusAutoUpdateChanged, russian));
  cx.notify();
}

void SettingsView::check_or_install_update(ui::Context<SettingsView>& cx) {
  const bool known = state->update_state.read()->available.has_value();
  if (known) {
    download_and_install_update(state);
  } else {
    check_for_updates(state);
  }
  cx.notify();
}

}  // namespace vy::app
