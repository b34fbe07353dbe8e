/*
 * Starts a command with posix_spawnp: it builds an argument vector from the command, asks for a
 * new session and returns once the spawn call has succeeded or failed, without keeping the child's
 * pid. system_launcher hands out one shared, stateless instance.
 */
#include "app/services/update/launcher.h"

#include <spawn.h>

#include <cstring>

extern char** environ;

namespace vy::app {
namespace {

class SystemLauncher final : public Launcher {
 public:
  Status launch(const LaunchCommand& command) override {
    std::vector<char*> argv;
    argv.reserve(command.args.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    // The vector borrows the command's strings, which outlive the spawn call; argv[0] is the
    // program itself and a null pointer must end it.
    for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (int error = posix_spawnattr_init(&attributes); error != 0)
      return fail(std::strerror(error));
    // A session of its own: no signal meant for us (or our terminal) reaches the installer.
    (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int error =
        posix_spawnp(&pid, command.program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number instead of setting errno.
    if (error != 0) return fail(std::strerror(error));
    return ok();
  }
};

}  // namespace

std::shared_ptr<Launcher> system_launcher() {
  static const auto launcher = std::make_shared<SystemLauncher>();
  return launcher;
}

}  // namespace vy::app
