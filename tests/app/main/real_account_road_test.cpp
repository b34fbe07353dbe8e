// The real program signed in, against a gateway on loopback, with gnome-keyring as the Secret
// Service on a bus of the test's own: a session an older version left in app-kv.json is validated
// at the start and moves into the keyring; the next start validates the keyring's session. Each
// start sends one validation and then shows the e-mail in the status bar and the catalogue's model
// in the chat panel's chip, or, when the validation fails, leaves the account chip on the failure;
// a session the gateway refuses (401) is forgotten and the chip reads "Guest". A sign-in typed into
// the profile dialog with the pointer and the keys is kept in the keyring and validated once at the
// next start.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "real_road.h"
#include "support/fake_http_server.h"
#include "support/private_bus.h"
#include "support/real_ide.h"
#include "support/run_command.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using test::FakeHttpServer;
using test::ScriptedAnswer;

constexpr const char* kLegacyKey = "ide.auth.token_fallback";
constexpr const char* kToken = "tok-kept-7";
// What a sign-in through the profile dialog types and gets.
constexpr const char* kSignedInToken = "tok-signed-in-9";
constexpr const char* kPassword = "pass 4 word";
constexpr const char* kLoginJson = R"({"token":"tok-signed-in-9"})";
constexpr const char* kEmail = "dev@example.com";
constexpr const char* kUserJson = R"({"user_id":"u-1","email":"dev@example.com","role":"admin"})";
// A model no start shows unless the catalogue was fetched: the chip takes the catalogue's first.
constexpr const char* kCatalogueModel = "catalogue-model-7";
constexpr const char* kModelsJson =
    R"({"models":[{"provider":"ollama","model":"catalogue-model-7"}]})";

bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The validation requests the gateway got, each with the session's bearer token.
std::size_t validations(const FakeHttpServer& gateway) {
  std::size_t count = 0;
  for (const auto& request : gateway.requests()) {
    if (request.path != "/auth/validate") continue;
    ++count;
    EXPECT_EQ(request.header("Authorization").value_or(""), std::string("Bearer ") + kToken);
  }
  return count;
}

// The validation requests that carried `token`, and all of them.
struct Validations {
  std::size_t with_token = 0;
  std::size_t all = 0;
};
Validations validations_of(const FakeHttpServer& gateway, const std::string& token) {
  Validations seen;
  for (const auto& request : gateway.requests()) {
    if (request.path != "/auth/validate") continue;
    ++seen.all;
    if (request.header("Authorization") == "Bearer " + token) ++seen.with_token;
  }
  return seen;
}

// A bus of its own with an unlocked gnome-keyring on it, a state folder and a gateway: one case.
class KeyringSession {
 public:
  explicit KeyringSession(test::VirtualDisplay& display) : display_(display) {
    std::filesystem::create_directories(ws_.path("run"));
    std::filesystem::permissions(ws_.path("run"), std::filesystem::perms::owner_all);
    // A project open, so the chat panel shows its model chip.
    ws_.write_file("project/notes.txt", "notes\n");
  }

  // Starts a keyring daemon on the bus, its files in the case's home, its login keyring created
  // and unlocked with a password; it ends with the bus.
  ::testing::AssertionResult start_keyring() {
    if (bus_.address().empty()) return ::testing::AssertionFailure() << "no private bus";
    test::CommandOptions options;
    options.env = keyring_env();
    options.stdin_text = "vy-test";
    auto started =
        test::run_command({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, options);
    if (!started.ok()) return ::testing::AssertionFailure() << started.out << started.err;
    // Polls the bus (20 s at most) until the Secret Service's name has its owner.
    for (int attempt = 0; attempt < 200; ++attempt) {
      auto asked =
          test::run_command({"dbus-send", "--bus=" + bus_.address(), "--print-reply",
                             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"},
                            options);
      if (asked.ok() && asked.out.find("boolean true") != std::string::npos) {
        return ::testing::AssertionSuccess();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure()
           << "the keyring daemon never owned org.freedesktop.secrets";
  }

  // The program on the case's state folder and bus; `stored` replaces app-kv.json when not empty.
  std::unique_ptr<test::RealIde> start(std::map<std::string, std::string> stored) {
    test::RealIdeOptions options;
    options.state_dir = ws_.path("state");
    options.stored = std::move(stored);
    options.args = {ws_.path("project").string()};
    options.bus_address = bus_.address();
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      options.env.push_back({name, std::nullopt});
    }
    return road::start(display_, std::move(options));
  }

  FakeHttpServer gateway;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> keyring_env() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
            {"HOME", ws_.root().string()},
            {"XDG_DATA_HOME", ws_.path("data").string()},
            {"XDG_RUNTIME_DIR", ws_.path("run").string()},
            {"DISPLAY", std::nullopt}};
  }

  test::VirtualDisplay& display_;
  test::TempWorkspace ws_{"vy-real-account"};
  test::PrivateBus bus_;
};

// The window's texts, one a line, for a failure's message.
std::string texts_of(const std::optional<test::WindowLayout>& layout) {
  if (!layout) return "(no layout)";
  std::string out;
  for (const auto& element : layout->elements) {
    if (element.is_text()) out += element.text + "\n";
  }
  return out;
}

// Waits until the window shows `chip` and, signed in, the catalogue's model; then the chip reads
// neither the other outcome nor "validating".
void expect_answered(test::RealIde& ide, const std::string& chip, bool signed_in,
                     const std::string& validating, const std::string& failed) {
  std::optional<test::WindowLayout> layout;
  ASSERT_TRUE(ide.wait_until([&] {
    layout = ide.layout();
    return layout && layout->text(chip) && (!signed_in || layout->text(kCatalogueModel));
  })) << ide.failure()
      << "\n"
      << texts_of(layout) << ide.output();
  // A later frame still holds it.
  layout = ide.layout();
  ASSERT_TRUE(layout) << ide.failure();
  EXPECT_NE(layout->text(chip), nullptr);
  EXPECT_EQ(layout->text(validating), nullptr);
  if (signed_in) {
    EXPECT_NE(layout->text(kCatalogueModel), nullptr);
    EXPECT_EQ(layout->text(failed), nullptr);
  } else {
    EXPECT_EQ(layout->text(kEmail), nullptr);
    EXPECT_EQ(layout->text(kCatalogueModel), nullptr);
  }
}

// Whether the status bar shows `text`.
bool status_bar_shows(const test::WindowLayout& layout, const std::string& text) {
  const test::LaidOut* bar = layout.div("status-bar");
  if (bar == nullptr) return false;
  for (const test::LaidOut* shown : layout.texts_in(*bar)) {
    if (shown->text == text) return true;
  }
  return false;
}

// Waits until the status bar reads `expired` and the chip `guest`; then the chip reads neither
// "validating" nor "not validated", and no model of the catalogue is shown.
void expect_refused(test::RealIde& ide, const std::string& guest, const std::string& expired,
                    const std::string& validating, const std::string& failed) {
  std::optional<test::WindowLayout> layout;
  ASSERT_TRUE(ide.wait_until([&] {
    layout = ide.layout();
    return layout && status_bar_shows(*layout, guest) && status_bar_shows(*layout, expired);
  })) << ide.failure()
      << "\n"
      << texts_of(layout) << ide.output();
  layout = ide.layout();
  ASSERT_TRUE(layout) << ide.failure();
  EXPECT_TRUE(status_bar_shows(*layout, guest)) << texts_of(layout);
  EXPECT_TRUE(status_bar_shows(*layout, expired)) << texts_of(layout);
  EXPECT_EQ(layout->text(validating), nullptr) << texts_of(layout);
  EXPECT_EQ(layout->text(failed), nullptr) << texts_of(layout);
  EXPECT_EQ(layout->text(kEmail), nullptr) << texts_of(layout);
  EXPECT_EQ(layout->text(kCatalogueModel), nullptr) << texts_of(layout);
}

// Waits until the window holds the div `id` and clicks its centre.
::testing::AssertionResult click_div(test::RealIde& ide, const std::string& id) {
  std::optional<test::WindowLayout> layout;
  const test::LaidOut* found = nullptr;
  if (!ide.wait_until([&] {
        layout = ide.layout();
        found = layout ? layout->div(id) : nullptr;
        return found != nullptr;
      })) {
    return ::testing::AssertionFailure()
           << "no " << id << " in the window: " << ide.failure() << "\n"
           << texts_of(layout);
  }
  if (!ide.click(static_cast<int>(found->x + found->w / 2),
                 static_cast<int>(found->y + found->h / 2))) {
    return ::testing::AssertionFailure() << ide.failure();
  }
  return ::testing::AssertionSuccess();
}

// Signs in as a user would: the rail's account button opens the profile dialog, a click in each
// field and the keys of the e-mail and the password, a press of the form's button (its only text).
void sign_in_through_the_dialog(test::RealIde& ide, FakeHttpServer& gateway,
                                const std::string& action) {
  ASSERT_TRUE(click_div(ide, "activity-rail-button-3"));
  ASSERT_TRUE(click_div(ide, "email-field"));
  ASSERT_TRUE(ide.type(kEmail)) << ide.failure();
  ASSERT_TRUE(click_div(ide, "password-field"));
  ASSERT_TRUE(ide.type(kPassword)) << ide.failure();
  std::optional<test::WindowLayout> layout = ide.layout();
  ASSERT_TRUE(layout) << ide.failure();
  const test::LaidOut* footer = layout->div("profile-form-footer");
  ASSERT_NE(footer, nullptr) << texts_of(layout);
  const auto texts = layout->texts_in(*footer);
  ASSERT_EQ(texts.size(), 1U) << texts_of(layout);
  EXPECT_EQ(texts.front()->text, action);
  ASSERT_TRUE(ide.click(static_cast<int>(texts.front()->x + texts.front()->w / 2),
                        static_cast<int>(texts.front()->y + texts.front()->h / 2)))
      << ide.failure();
  // One login, with what was typed.
  ASSERT_TRUE(ide.wait_until([&] {
    for (const auto& request : gateway.requests()) {
      if (request.path == "/auth/login") return true;
    }
    return false;
  })) << "the form's button sent no sign-in\n"
      << texts_of(ide.layout()) << ide.output();
  std::size_t logins = 0;
  for (const auto& request : gateway.requests()) {
    if (request.path != "/auth/login") continue;
    ++logins;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body,
              std::string(R"({"email":")") + kEmail + R"(","password":")" + kPassword + R"("})");
  }
  EXPECT_EQ(logins, 1U);
}

TEST(RealAccountRoad, AStoredSessionIsValidatedOnceAtEachStartFromTheLegacyEntryAndTheKeyring) {
  for (const char* program : {"gnome-keyring-daemon", "dbus-daemon", "dbus-send", "xdotool"}) {
    if (!on_path(program)) GTEST_SKIP() << program << " is not installed";
  }
  struct Case {
    const char* locale;
    int status;  // the validation's answer
    const char* validating;
    const char* failed;
  };
  const std::vector<Case> cases = {
      {"en", 200, "Validating account", "Account not validated"},
      {"ru-RU", 200, "Проверка профиля", "Профиль не проверен"},
      {"en", 500, "Validating account", "Account not validated"},
      {"ru-RU", 500, "Проверка профиля", "Профиль не проверен"},
  };
  test::VirtualDisplay display;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ", validation answered " + std::to_string(c.status));
    KeyringSession session(display);
    ASSERT_TRUE(session.start_keyring());
    session.gateway.answer("GET", "/auth/validate",
                           c.status == 200 ? ScriptedAnswer::json(200, kUserJson)
                                           : ScriptedAnswer::json(c.status, R"({"error":"down"})"));
    session.gateway.answer("GET", "/api/models", ScriptedAnswer::json(200, kModelsJson));
    const bool signed_in = c.status == 200;
    const std::string chip = signed_in ? kEmail : c.failed;

    // The session an older version kept in app-kv.json: validated once, then in the keyring only.
    auto ide = session.start({{"ide.ui.theme_mode", "dark"},
                              {"ide.provider.locale", c.locale},
                              {"ide.auth.server_url", session.gateway.url()},
                              {kLegacyKey, kToken}});
    ASSERT_NE(ide->window(), 0u);
    expect_answered(*ide, chip, signed_in, c.validating, c.failed);
    EXPECT_EQ(validations(session.gateway), 1U);
    ASSERT_TRUE(ide->wait_until([&] { return !ide->stored(kLegacyKey); }))
        << "the legacy entry never left app-kv.json\n"
        << ide->output();
    road::close_cleanly(*ide);
    EXPECT_EQ(validations(session.gateway), 1U);

    // The next start reads the session from the keyring alone.
    ide = session.start({});
    ASSERT_NE(ide->window(), 0u);
    expect_answered(*ide, chip, signed_in, c.validating, c.failed);
    EXPECT_EQ(ide->stored(kLegacyKey), std::nullopt);
    EXPECT_EQ(validations(session.gateway), 2U);
    road::close_cleanly(*ide);
    EXPECT_EQ(validations(session.gateway), 2U);
  }
}

// A stored session the gateway refuses at the start (401): the program forgets it, the chip reads
// "Guest" and the status bar says the session expired; the chip never stays on "Validating
// account", and neither app-kv.json nor the keyring keeps the refused token.
TEST(RealAccountRoad, AStoredSessionRefusedAtTheStartLeavesTheChipOnGuestAndSaysItExpired) {
  for (const char* program : {"gnome-keyring-daemon", "dbus-daemon", "dbus-send", "xdotool"}) {
    if (!on_path(program)) GTEST_SKIP() << program << " is not installed";
  }
  struct Case {
    const char* locale;
    const char* guest;
    const char* expired;
    const char* validating;
    const char* failed;
  };
  const std::vector<Case> cases = {
      {"en", "Guest", "Session expired. Sign in again.", "Validating account",
       "Account not validated"},
      {"ru-RU", "Гость", "Сессия истекла. Войди повторно.", "Проверка профиля",
       "Профиль не проверен"},
  };
  test::VirtualDisplay display;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    KeyringSession session(display);
    ASSERT_TRUE(session.start_keyring());
    session.gateway.answer("GET", "/auth/validate",
                           ScriptedAnswer::json(401, R"({"error":"token expired"})"));
    session.gateway.answer("GET", "/api/models", ScriptedAnswer::json(200, kModelsJson));

    auto ide = session.start({{"ide.ui.theme_mode", "dark"},
                              {"ide.provider.locale", c.locale},
                              {"ide.auth.server_url", session.gateway.url()},
                              {kLegacyKey, kToken}});
    ASSERT_NE(ide->window(), 0u);
    expect_refused(*ide, c.guest, c.expired, c.validating, c.failed);
    EXPECT_EQ(validations(session.gateway), 1U);
    ASSERT_TRUE(ide->wait_until([&] { return !ide->stored(kLegacyKey); }))
        << "the refused session stayed in app-kv.json\n"
        << ide->output();
    road::close_cleanly(*ide);

    // Nothing of it is left to validate at the next start.
    ide = session.start({});
    ASSERT_NE(ide->window(), 0u);
    std::optional<test::WindowLayout> layout;
    ASSERT_TRUE(ide->wait_until([&] {
      layout = ide->layout();
      return layout && layout->text(c.guest);
    })) << ide->failure()
        << "\n"
        << texts_of(layout);
    EXPECT_EQ(validations(session.gateway), 1U);
    road::close_cleanly(*ide);
    EXPECT_EQ(validations(session.gateway), 1U);
  }
}

// A user signs in through the profile dialog: the session goes to the keyring, and the next start
// validates it once and shows the e-mail in the status bar and the catalogue's model in the chip.
TEST(RealAccountRoad, ASignInThroughTheProfileDialogIsValidatedOnceAtTheNextStart) {
  for (const char* program : {"gnome-keyring-daemon", "dbus-daemon", "dbus-send", "xdotool"}) {
    if (!on_path(program)) GTEST_SKIP() << program << " is not installed";
  }
  struct Case {
    const char* locale;
    const char* guest;
    const char* action;  // the form's button
    const char* validating;
    const char* failed;
  };
  const std::vector<Case> cases = {
      {"en", "Guest", "Login", "Validating account", "Account not validated"},
      {"ru-RU", "Гость", "Войти", "Проверка профиля", "Профиль не проверен"},
  };
  test::VirtualDisplay display;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    KeyringSession session(display);
    ASSERT_TRUE(session.start_keyring());
    session.gateway.answer("POST", "/auth/login", ScriptedAnswer::json(200, kLoginJson));
    session.gateway.answer("GET", "/auth/validate", ScriptedAnswer::json(200, kUserJson));
    session.gateway.answer("GET", "/api/models", ScriptedAnswer::json(200, kModelsJson));

    // A guest's start: nothing to validate.
    auto ide = session.start({{"ide.ui.theme_mode", "dark"},
                              {"ide.provider.locale", c.locale},
                              {"ide.auth.server_url", session.gateway.url()}});
    ASSERT_NE(ide->window(), 0u);
    std::optional<test::WindowLayout> layout;
    ASSERT_TRUE(ide->wait_until([&] {
      layout = ide->layout();
      return layout && status_bar_shows(*layout, c.guest);
    })) << ide->failure()
        << "\n"
        << texts_of(layout);
    sign_in_through_the_dialog(*ide, session.gateway, c.action);
    if (HasFatalFailure()) return;
    // The sign-in validates its new session.
    ASSERT_TRUE(ide->wait_until([&] {
      layout = ide->layout();
      return layout && status_bar_shows(*layout, kEmail) && layout->text(kCatalogueModel);
    })) << ide->failure()
        << "\n"
        << texts_of(layout) << ide->output();
    Validations seen = validations_of(session.gateway, kSignedInToken);
    EXPECT_EQ(seen.all, 1U);
    EXPECT_EQ(seen.with_token, 1U);
    EXPECT_EQ(ide->stored(kLegacyKey), std::nullopt);
    road::close_cleanly(*ide);

    // The next start reads the session from the keyring and validates it once.
    ide = session.start({});
    ASSERT_NE(ide->window(), 0u);
    expect_answered(*ide, kEmail, true, c.validating, c.failed);
    layout = ide->layout();
    ASSERT_TRUE(layout) << ide->failure();
    EXPECT_TRUE(status_bar_shows(*layout, kEmail)) << texts_of(layout);
    EXPECT_EQ(ide->stored(kLegacyKey), std::nullopt);
    seen = validations_of(session.gateway, kSignedInToken);
    EXPECT_EQ(seen.all, 2U);
    EXPECT_EQ(seen.with_token, 2U);
    road::close_cleanly(*ide);
    EXPECT_EQ(validations_of(session.gateway, kSignedInToken).all, 2U);
  }
}

}  // namespace
}  // namespace vy::app
