#pragma once
// What one drawing of the settings panel reads from the state: each member copied under its own
// read lock, one at a time, and released before the next; the panel is built from the copies with
// no lock held.

#include <optional>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/state/app_state.h"

namespace vy::app {

struct SettingsSnapshot {
  const ThemePalette* palette = nullptr;
  bool russian = false;
  ProviderSettings provider;
  bool auto_check = true;
  std::string current_version;
  std::optional<std::string> latest_version;
  std::vector<AllowedModel> catalogue;
  std::string theme_mode;
  bool signed_in = false;
  std::string store_file;  // app-kv.json's path, as the signed-out advice names it
};

SettingsSnapshot take_settings_snapshot(const AppState& state);

// The token, trimmed of Unicode white space, is not empty.
bool account_signed_in(const AppState& state);

}  // namespace vy::app
