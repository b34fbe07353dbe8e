/*
 * Writes a bus configuration into the temp folder, starts the daemon through run_command and keeps
 * the address and pid it prints. The command returns once the daemon has detached, so the
 * destructor can end it only by that pid.
 */
#include "support/private_bus.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "support/run_command.h"

namespace vy::test {

PrivateBus::PrivateBus() {
  const std::string config =
      R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
      folder_.root().string() +
      R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
  const auto config_path = folder_.write_file("bus.conf", config);
  // --fork: the daemon prints its address and pid once it listens, then the command returns.
  CommandResult started = run_command({"dbus-daemon", "--config-file=" + config_path.string(),
                                       "--fork", "--print-address=1", "--print-pid=1"});
  if (!started.ok()) {
    ADD_FAILURE() << "dbus-daemon did not start: " << started.err;
    return;
  }
  // The address is expected on the first line and the pid on the second; both members stay unset
  // unless both lines have text.
  std::istringstream lines(started.out);
  std::string address, pid;
  std::getline(lines, address);
  std::getline(lines, pid);
  if (address.empty() || pid.empty()) {
    ADD_FAILURE() << "dbus-daemon printed no address and pid: " << started.out;
    return;
  }
  address_ = address;
  pid_ = static_cast<pid_t>(std::stol(pid));
}

PrivateBus::~PrivateBus() {
  // After a failed start pid_ is still -1, and kill(-1) would signal every process the user may
  // signal.
  if (pid_ > 0) ::kill(pid_, SIGTERM);
}

}  // namespace vy::test
