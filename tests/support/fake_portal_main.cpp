// vy_fake_portal: the fake desktop portal as a program, for end-to-end runs of the real IDE (under
// Xvfb) on a bus of the run's own. It serves the bus named by DBUS_SESSION_BUS_ADDRESS until it is
// stopped, answers every OpenFile as told, and appends one line per call to the record file:
//   current_folder=<bytes without the NUL, or "(none)"> directory=<b> modal=<b>
//
//   vy_fake_portal --record calls.txt --answer file:///tmp/w1      (chosen)
//   vy_fake_portal --record calls.txt --cancel
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_desktop_portal.h"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

}  // namespace

int main(int argc, char** argv) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') {
    std::cerr << "vy_fake_portal: DBUS_SESSION_BUS_ADDRESS is not set\n";
    return 2;
  }
  std::string record;
  vy::test::PortalScript script = vy::test::PortalScript::respond(1);
  std::vector<std::string> uris;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--record" && i + 1 < argc) {
      record = argv[++i];
    } else if (arg == "--answer" && i + 1 < argc) {
      uris.emplace_back(argv[++i]);
      script = vy::test::PortalScript::respond(0, uris);
    } else if (arg == "--cancel") {
      script = vy::test::PortalScript::respond(1);
    } else {
      std::cerr << "usage: vy_fake_portal [--record FILE] (--answer URI | --cancel)\n";
      return 2;
    }
  }
  std::signal(SIGTERM, [](int) { stop_requested = 1; });
  std::signal(SIGINT, [](int) { stop_requested = 1; });
  vy::test::FakeDesktopPortal portal(bus);
  portal.script(script);
  std::cout << "vy_fake_portal: serving" << std::endl;
  std::size_t written = 0;
  while (!stop_requested) {
    portal.wait_for_calls(written + 1, std::chrono::milliseconds(100));
    const auto calls = portal.calls();
    for (; written < calls.size(); ++written) {
      const auto& call = calls[written];
      std::string folder = "(none)";
      if (call.current_folder)
        folder = call.current_folder->substr(0, call.current_folder->find('\0'));
      const auto option = [&](const char* name) {
        auto it = call.options.find(name);
        return it == call.options.end() ? std::string("(none)") : it->second;
      };
      if (!record.empty()) {
        std::ofstream(record, std::ios::app)
            << "current_folder=" << folder << " directory=" << option("directory")
            << " modal=" << option("modal") << "\n";
      }
    }
  }
  return 0;
}
