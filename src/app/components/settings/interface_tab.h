#pragma once
// The Interface tab's body: the theme and language cards side by side, and the updates card with
// the auto-check switch, the update button, the version line and the update status.

#include "app/components/settings/settings_snapshot.h"
#include "app/components/settings/settings_view.h"
#include "ui/ui.h"

namespace vy::app {

// "Current: <version>  |  Latest: <version or ->" in the panel's language.
std::string settings_version_line(const SettingsSnapshot& s);

// Reads the locale once more for the language options, and the update button's label and status
// text through the update operations.
ui::AnyElement interface_tab_body(const SettingsSnapshot& s, const AppState& state,
                                  ui::Context<SettingsView>& cx);

}  // namespace vy::app
