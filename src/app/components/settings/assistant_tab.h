#pragma once
// The Assistant tab's body: the sign-in notice while signed out, the empty-catalogue notice while
// the gateway allows nothing, otherwise the provider and model chips and the system instruction.

#include "app/components/settings/settings_snapshot.h"
#include "app/components/settings/settings_view.h"
#include "ui/ui.h"

namespace vy::app {

ui::AnyElement assistant_tab_body(const SettingsSnapshot& s,
                                  const ui::Entity<TextInput>& instruction_input,
                                  ui::Context<SettingsView>& cx);

}  // namespace vy::app
