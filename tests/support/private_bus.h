#pragma once
// PrivateBus: a dbus-daemon of the test's own, with a config that lets every client own any name
// and talk to any other, listening in a fresh temp folder; stopped when the object goes away. A
// failure to start is reported to GoogleTest and leaves address() empty.
//
//   vy::test::PrivateBus bus;
//   connect_to(bus.address());

#include <sys/types.h>
#include <string>

#include "support/temp_workspace.h"

namespace vy::test {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  TempWorkspace folder_{"vy-bus"};
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace vy::test
