/*
 * Registers the window's actions before binding their keys; if registration fails, its status is
 * returned and no key is bound by this call.
 */
#include "app/components/workspace/workspace_keys.h"

#include <string>

namespace vy::app {

vy::Status register_workspace_keys(ui::App& app) {
  using namespace vy_workspace;
  vy::Status registered = app.register_actions<TogglePalette, ClosePalette>();
  if (!registered) return registered;
  return app.bind_keys({
      {"ctrl-p", std::string(TogglePalette::action_name), ""},
      {"cmd-p", std::string(TogglePalette::action_name), ""},
      {"escape", std::string(ClosePalette::action_name), ""},
  });
}

}  // namespace vy::app
