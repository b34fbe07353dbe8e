#pragma once
// The per-user state folder that holds app-kv.json, the crash log and the update installer's files.

#include <filesystem>
#include <optional>
#include <string>

#include "core/support/result.h"

namespace vy::app {

// The environment the state folder is resolved from; absent and empty variables are both nullopt
// except for OSTREL_STATE_DIR, where an empty value is an error of its own.
struct StateDirEnvironment {
  std::optional<std::string> ostrel_state_dir;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;  // $HOME, else the user's passwd entry
};

// Reads the variables above from the process environment.
StateDirEnvironment current_state_dir_environment();

// OSTREL_STATE_DIR taken verbatim when set and not empty ("OSTREL_STATE_DIR is empty" when empty);
// otherwise vy-ide/state below $XDG_DATA_HOME (or ~/.local/share), else below $XDG_CONFIG_HOME (or
// ~/.config); "local data directory is unavailable" when none of them resolves. Creates nothing.
Result<std::filesystem::path> state_dir_in(const StateDirEnvironment& env);

// state_dir_in(current_state_dir_environment()).
Result<std::filesystem::path> state_dir();

}  // namespace vy::app
