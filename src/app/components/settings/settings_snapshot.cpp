/*
 * Copies what a drawing needs out of AppState, so that the panel can be built without holding
 * locks.
 */
#include "app/components/settings/settings_snapshot.h"

#include "app/components/settings/settings_texts.h"
#include "app/state/kv_store.h"
#include "core/support/unicode.h"

namespace vy::app {

SettingsSnapshot take_settings_snapshot(const AppState& state) {
  SettingsSnapshot s;
  s.palette = &theme_palette(*state.theme_mode.read());
  s.russian = settings_russian(state.provider_settings.read()->locale);
  s.provider = *state.provider_settings.read();
  {
    // One lock covers all three fields, so they belong to the same moment; the braces release it
    // before the next read.
    auto update = state.update_state.read();
    s.auto_check = update->settings.auto_check;
    s.current_version = update->current_version;
    s.latest_version = update->latest_version;
  }
  s.catalogue = *state.allowed_models.read();
  s.theme_mode = *state.theme_mode.read();
  s.signed_in = account_signed_in(state);
  if (!s.signed_in) {
    // Resolved only when signed out; without a path, the bare file name stands in.
    auto file = kv_file_path();
    s.store_file = file ? file->string() : std::string("app-kv.json");
  }
  return s;
}

bool account_signed_in(const AppState& state) {
  return !trim_white_space(state.account.read()->token).empty();
}

}  // namespace vy::app
