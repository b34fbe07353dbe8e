#pragma once
// The panel's shared element builders: the card that frames each group of settings, the tab
// buttons, the notice box, and the press listener every control uses.

#include <functional>
#include <string>
#include <string_view>

#include "app/assets/theme_palette.h"
#include "app/components/settings/settings_view.h"
#include "ui/ui.h"

namespace vy::app {

// A left-press listener that runs the action on the live view (nothing once the view is gone).
// The actions notify the view themselves.
ui::Listener<ui::MouseDownEvent> settings_press(
    ui::Context<SettingsView>& cx,
    std::function<void(SettingsView&, ui::Context<SettingsView>&)> action);

// The card: tag, title, description (its line is there also when empty), then the content.
ui::AnyElement settings_section(const ThemePalette& p, std::string_view tag, std::string title,
                                std::string description, ui::AnyElement content);

// A tab button; a left press selects its tab (again, when it is the selected one).
ui::AnyElement settings_option_button(const ThemePalette& p, ui::Context<SettingsView>& cx,
                                      std::string_view label, SettingsTab tab, bool selected);

// A bordered box of muted text (the sign-in and the empty-catalogue notices).
ui::AnyElement settings_notice(const ThemePalette& p, std::string_view text);

}  // namespace vy::app
