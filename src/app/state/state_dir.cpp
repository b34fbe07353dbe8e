/*
 * Works out where the per-user state folder lies, in two steps: the process environment is
 * gathered into a plain record, then the path is derived from that record alone. The second step
 * can thus be run on made-up values without touching the real environment.
 */
#include "app/state/state_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vy::app {
namespace {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> passwd_home() {
  long size_hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, hence the fixed size.
  std::vector<char> buffer(size_hint > 0 ? static_cast<size_t>(size_hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is reported as success with a null result, so both are checked. The
  // strings of the entry lie in the buffer, so the folder is copied out before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

// An XDG base folder: the variable when it holds an absolute path (relative values are invalid and
// ignored, as the base-directory convention says), else the fallback below the home folder.
std::optional<std::filesystem::path> xdg_base(const std::optional<std::string>& variable,
                                              const std::optional<std::string>& home,
                                              const char* home_relative) {
  if (variable && !variable->empty() && std::filesystem::path(*variable).is_absolute()) {
    return std::filesystem::path(*variable);
  }
  if (home && !home->empty()) return std::filesystem::path(*home) / home_relative;
  return std::nullopt;
}

}  // namespace

StateDirEnvironment current_state_dir_environment() {
  StateDirEnvironment env;
  // Not passed through non_empty, so that state_dir_in can tell an empty value from an absent one
  // and refuse it.
  env.ostrel_state_dir = env_value("OSTREL_STATE_DIR");
  env.xdg_data_home = non_empty(env_value("XDG_DATA_HOME"));
  env.xdg_config_home = non_empty(env_value("XDG_CONFIG_HOME"));
  env.home = non_empty(env_value("HOME"));
  if (!env.home) env.home = passwd_home();
  return env;
}

Result<std::filesystem::path> state_dir_in(const StateDirEnvironment& env) {
  if (env.ostrel_state_dir) {
    if (env.ostrel_state_dir->empty()) return fail("OSTREL_STATE_DIR is empty");
    return std::filesystem::path(*env.ostrel_state_dir);
  }
  // With XDG_DATA_HOME=/data the result is /data/vy-ide/state. With the relative value "data" and
  // home /home/u it is /home/u/.local/share/vy-ide/state.
  auto base = xdg_base(env.xdg_data_home, env.home, ".local/share");
  // Reached only when there is no home folder either, so here only an absolute XDG_CONFIG_HOME can
  // still give a base.
  if (!base) base = xdg_base(env.xdg_config_home, env.home, ".config");
  if (!base) return fail("local data directory is unavailable");
  return *base / "vy-ide" / "state";
}

Result<std::filesystem::path> state_dir() {
  return state_dir_in(current_state_dir_environment());
}

}  // namespace vy::app
