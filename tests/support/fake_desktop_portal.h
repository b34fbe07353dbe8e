#pragma once
// FakeDesktopPortal: org.freedesktop.portal.Desktop's FileChooser on a bus of the test's own
// (PrivateBus), served by GDBus on a thread of its own. It records each OpenFile call and answers
// as scripted: a Response signal with uris (code 0) or a cancel (code 1 or 2), an error reply, or
// a request held until the test answers it.
//
//   vy::test::PrivateBus bus;
//   vy::test::FakeDesktopPortal portal(bus.address());
//   portal.script(vy::test::PortalScript::respond(0, {"file:///home/me/a%20b"}));
//   ... pick ...
//   EXPECT_EQ(portal.calls().at(0).options.at("directory"), "true");

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vy::test {

struct PortalOpenFileCall {
  std::string parent_window;
  std::string title;
  // Each option as GVariant text ("true", "'token'", "b'/tmp/x'").
  std::map<std::string, std::string> options;
  // The raw bytes of current_folder, its NUL terminator included.
  std::optional<std::string> current_folder;
  std::string handle;  // the request path the answer is sent on
};

struct PortalScript {
  enum class Reply { Respond, ErrorReply, Hold };
  Reply reply = Reply::Respond;
  std::uint32_t response = 0;
  std::vector<std::string> uris;

  // A Response signal right after the call's reply (0: chosen, 1: cancelled, 2: ended otherwise).
  static PortalScript respond(std::uint32_t response, std::vector<std::string> uris = {}) {
    return {Reply::Respond, response, std::move(uris)};
  }
  static PortalScript error_reply() { return {Reply::ErrorReply, 0, {}}; }
  // The call is answered; its Response waits for answer_held.
  static PortalScript hold() { return {Reply::Hold, 0, {}}; }
};

class FakeDesktopPortal {
 public:
  explicit FakeDesktopPortal(const std::string& bus_address, std::uint32_t version = 3);
  ~FakeDesktopPortal();
  FakeDesktopPortal(const FakeDesktopPortal&) = delete;
  FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

  // How the following calls are answered.
  void script(PortalScript script);
  std::vector<PortalOpenFileCall> calls() const;
  // Waits until `count` calls were recorded; false when the limit passed first.
  bool wait_for_calls(std::size_t count,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) const;
  // Answers the oldest held request; false when none is held.
  bool answer_held(std::uint32_t response, const std::vector<std::string>& uris);
  // Another client of the bus sends a Response for the oldest held request (which stays held), as
  // a process posing as the portal would; false when none is held or it could not connect.
  bool answer_held_as_stranger(std::uint32_t response, const std::vector<std::string>& uris);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::thread thread_;
};

}  // namespace vy::test
