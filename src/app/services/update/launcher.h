#pragma once
// Starting an installer: the install job hands the PowerShell command it built to a Launcher, which
// starts it without waiting for it. Tests record the command instead.

#include <memory>
#include <string>
#include <vector>

#include "core/support/result.h"

namespace vy::app {

struct LaunchCommand {
  std::string program;  // found through PATH
  std::vector<std::string> args;
  friend bool operator==(const LaunchCommand&, const LaunchCommand&) = default;
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Success means only that the process has started; it is not waited for.
  virtual Status launch(const LaunchCommand& command) = 0;
};

// Starts the program in a session of its own, detached from ours, so it outlives the program that
// is about to end. Fails with the system's message when the program cannot be started.
std::shared_ptr<Launcher> system_launcher();

}  // namespace vy::app
