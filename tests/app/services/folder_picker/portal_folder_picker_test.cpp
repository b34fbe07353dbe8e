// The portal picker against a fake desktop portal on a dbus-daemon of the test's own: the options
// it sends, how it reads each answer, when it gives up on the portal, and that nobody waits on it.

#include "app/services/folder_picker/portal_folder_picker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_desktop_portal.h"
#include "support/private_bus.h"
#include "support/scoped_env.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using Kind = FolderPickAnswer::Kind;
using Script = test::PortalScript;

// The one answer of a pick (a generous limit: a hung pick fails the test instead of the run).
std::optional<FolderPickAnswer> answer_of(OneShotReceiver<FolderPickAnswer>& receiver) {
  // The 20 s here must stay above the picker's own 5 s query limit, so that a pick which gives up
  // by itself still delivers its answer before this wait ends.
  return std::move(receiver.recv_for(20s, {}).value);
}

class PortalPickerTest : public ::testing::Test {
 protected:
  std::shared_ptr<FolderPicker> picker() {
    return portal_folder_picker({.bus_address = bus.address(), .query_time_limit = 5s});
  }

  // As a base class member the bus is built before a derived fixture's portal and destroyed after
  // it, so the portal has a running bus for its whole life.
  test::PrivateBus bus;
};

class WithPortal : public PortalPickerTest {
 protected:
  test::FakeDesktopPortal portal{bus.address()};
};

TEST_F(WithPortal, AsksForAFolderWithoutAParentStartingWhereAsked) {
  struct Case {
    std::optional<std::string> start;
    // Empty means the option must be missing from the call altogether, which differs from sending
    // an empty path.
    std::optional<std::string> current_folder;  // bytes sent, NUL included
  };
  const std::string spaced = "/tmp/my projects/Проекты";
  // The folder travels as bytes with a closing NUL, so "~/projects" arrives as
  // "/home/tester/projects" plus one zero byte. An empty start counts as no start and sends no
  // option.
  const Case cases[] = {
      {spaced, spaced + std::string(1, '\0')},
      {"~/projects", "/home/tester/projects" + std::string(1, '\0')},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
  };
  test::ScopedEnv env;
  env.set("HOME", "/home/tester");
  // Response 1 ends each pick at once as a cancel, so the loop can look at the request without a
  // dialog staying open.
  portal.script(Script::respond(1));
  std::size_t n = 0;
  for (const Case& c : cases) {
    auto receiver = picker()->pick(c.start);
    ASSERT_TRUE(answer_of(receiver));
    // The portal's count runs on across the cases, so the second case waits for two calls; after
    // that the last recorded call belongs to the case at hand.
    ASSERT_TRUE(portal.wait_for_calls(++n));
    const test::PortalOpenFileCall call = portal.calls().back();
    EXPECT_EQ(call.parent_window, "");
    EXPECT_EQ(call.options.at("directory"), "true");
    EXPECT_EQ(call.options.at("modal"), "false");
    EXPECT_TRUE(call.options.contains("handle_token"));
    EXPECT_EQ(call.current_folder, c.current_folder);
    EXPECT_EQ(call.options.contains("current_folder"), c.current_folder.has_value());
  }
  // Every pick asks on a request path of its own.
  const auto calls = portal.calls();
  EXPECT_NE(calls[0].handle, calls[1].handle);
}

TEST_F(WithPortal, ReadsEachKindOfAnswer) {
  struct Case {
    Script script;
    Kind kind;
    std::string folder;
  };
  const Case cases[] = {
      {Script::respond(0, {"file:///home/me/My%20Projects/%D0%9F%D1%80%D0%BE%D0%B5%D0%BA%D1%82",
                           "file:///second"}),
       Kind::Chosen, "/home/me/My Projects/Проект"},
      {Script::respond(1), Kind::Cancelled, ""},
      {Script::respond(2), Kind::Cancelled, ""},
      {Script::error_reply(), Kind::Unavailable, ""},
      {Script::respond(0, {"https://example.com/folder"}), Kind::Unavailable, ""},
      {Script::respond(0), Kind::Unavailable, ""},
  };
  for (const Case& c : cases) {
    portal.script(c.script);
    auto receiver = picker()->pick("/tmp");
    const auto answer = answer_of(receiver);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, c.kind) << c.folder;
    EXPECT_EQ(answer->folder, c.folder);
  }
}

TEST_F(WithPortal, TheCallerNeverWaitsWhileTheDialogIsOpen) {
  portal.script(Script::hold());
  auto receiver = picker()->pick(std::nullopt);
  // Waiting for the call proves that the request has reached the portal, so the polls below run
  // while its dialog is held open and not before the pick has begun.
  ASSERT_TRUE(portal.wait_for_calls(1));
  // The UI thread polls between frames; the portal's dialog is still open.
  for (int frame = 0; frame < 50; ++frame) ASSERT_TRUE(receiver.try_recv().is_empty());
  ASSERT_TRUE(portal.answer_held(0, {"file:///srv/chosen"}));
  const auto answer = answer_of(receiver);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Kind::Chosen);
  EXPECT_EQ(answer->folder, "/srv/chosen");
}

TEST_F(WithPortal, OnlyThePortalItselfCanAnswer) {
  portal.script(Script::hold());
  auto receiver = picker()->pick(std::nullopt);
  ASSERT_TRUE(portal.wait_for_calls(1));
  // The stranger speaks first on purpose: a pick yields one answer, so if the sender were not
  // checked, "/srv/planted" would arrive here and the real answer would come too late.
  ASSERT_TRUE(portal.answer_held_as_stranger(0, {"file:///srv/planted"}));
  ASSERT_TRUE(portal.answer_held(0, {"file:///srv/chosen"}));
  const auto answer = answer_of(receiver);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->folder, "/srv/chosen");
}

TEST_F(WithPortal, AnAnswerNobodyWaitsForIsDropped) {
  portal.script(Script::hold());
  {
    // The receiver dies at the end of this block while the portal still holds the request, so the
    // answer sent next finds nobody waiting.
    auto gone = picker()->pick(std::nullopt);
    ASSERT_TRUE(portal.wait_for_calls(1));
  }
  ASSERT_TRUE(portal.answer_held(0, {"file:///srv/late"}));
  // The portal and later picks carry on.
  portal.script(Script::respond(0, {"file:///srv/next"}));
  auto receiver = picker()->pick(std::nullopt);
  const auto answer = answer_of(receiver);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->folder, "/srv/next");
}

// The bus runs but this fixture puts no portal on it, so the pick has to end through the failed
// query and not through a failed connection.
TEST_F(PortalPickerTest, NoPortalOnTheBusLeavesThePickToOurDialog) {
  auto receiver = picker()->pick("/tmp");
  const auto answer = answer_of(receiver);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Kind::Unavailable);
}

TEST_F(PortalPickerTest, APortalOlderThanVersionThreeIsNotAsked) {
  // Choosing directories came with version 3 of the portal's file chooser, so a version 2 portal
  // could show a file dialog instead. The empty call list below proves that the version is checked
  // before anything is opened.
  test::FakeDesktopPortal old_portal(bus.address(), 2);
  auto receiver = picker()->pick("/tmp");
  const auto answer = answer_of(receiver);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Kind::Unavailable);
  EXPECT_TRUE(old_portal.calls().empty());
}

TEST_F(PortalPickerTest, APortalThatLeavesTheBusMidPickLeavesItToOurDialog) {
  // Held by pointer so that the test can destroy the portal while its request is still open.
  auto portal = std::make_unique<test::FakeDesktopPortal>(bus.address());
  portal->script(Script::hold());
  auto receiver = picker()->pick(std::nullopt);
  ASSERT_TRUE(portal->wait_for_calls(1));
  // No response can come after this. The picker has to notice that the portal has gone, otherwise
  // the pick would hang until the 20 s limit fails the test.
  portal.reset();
  const auto answer = answer_of(receiver);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Kind::Unavailable);
}

TEST(PortalPickerWithoutBus, NoBusLeavesThePickToOurDialog) {
  test::TempWorkspace nowhere;
  // The socket path lies in a fresh folder where nothing listens, so connecting to the bus itself
  // fails.
  auto picker = portal_folder_picker(
      {.bus_address = "unix:path=" + (nowhere.root() / "no-bus").string(), .query_time_limit = 5s});
  auto receiver = picker->pick(std::nullopt);
  const auto answer = answer_of(receiver);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, Kind::Unavailable);
}

}  // namespace
}  // namespace vy::app
