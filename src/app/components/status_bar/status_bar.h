#pragma once
// The 20 px status line along the window's bottom edge. Read-only: each render copies the members
// it shows, one lock at a time and each released before the bar is built, and shows on the left
// the project, branch, graph size, problems and language-server state, on the right the indexing
// progress (or the update state), the UI language, the account and the latest status message,
// then, while saves of the settings fail, their notice in the danger colour (also while indexing,
// which hides the status message). A message takes the room of the left side before its own end is
// cut with "…", and while the pointer rests on a message its whole text stands above the bar.

#include <memory>
#include <optional>
#include <string>

#include "app/assets/theme_palette.h"
#include "app/state/app_state.h"
#include "ui/ui.h"

namespace vy::app {

class StatusBar {
 public:
  static ui::Entity<StatusBar> create(ui::Window& window, ui::App& app,
                                      std::shared_ptr<AppState> state);

  ui::AnyElement render(ui::Window& window, ui::Context<StatusBar>& cx);

  std::shared_ptr<AppState> state;
  // The message under the pointer ("status-message", "status-save-failure" or
  // "status-read-failure"), shown whole.
  std::optional<std::string> hovered_message;
};

// One 10 px text segment: danger, else accent, else muted, else the bar's text colour.
ui::Div status_item(std::string text, const ThemePalette& palette, bool muted, bool accent,
                    bool danger);

// A 1 × 12 px vertical divider.
ui::Div status_divider(const ThemePalette& palette);

}  // namespace vy::app
