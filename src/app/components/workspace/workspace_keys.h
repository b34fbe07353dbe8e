#pragma once
// The window's own actions (namespace vy_workspace, none with data) and their key bindings, bound
// without a key context so they apply anywhere in the window. "cmd" is the Super key. A focused
// text input's own escape binding wins over the window's: the input reports Dismissed instead.

#include <string_view>

#include "core/support/result.h"
#include "ui/app.h"

namespace vy::app {

namespace vy_workspace {
struct TogglePalette {
  static constexpr std::string_view action_name = "vy_workspace::TogglePalette";
};
struct ClosePalette {
  static constexpr std::string_view action_name = "vy_workspace::ClosePalette";
};
}  // namespace vy_workspace

// Registers the two actions and binds ctrl-p and cmd-p (toggle) and escape (close); the fourth key
// map bound at start.
vy::Status register_workspace_keys(ui::App& app);

}  // namespace vy::app
