// The real program's start with a legacy secret in app-kv.json, against Secret Services that
// prompt, never answer, are missing, or are unlocked: the window never waits on them, and the
// secret leaves the file only once a durable store holds it. Each case runs the program inside a
// private D-Bus session (dbus-run-session) with its keyring files in a temporary home.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/state/credential_store.h"
#include "app/state/kv_store.h"
#include "support/fake_http_server.h"
#include "support/run_command.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy::app {
namespace {

const std::string kOstrel = std::string(VY_BINARY_DIR) + "/bin/ostrel";
const std::string kSilentName = std::string(VY_BINARY_DIR) + "/bin/vy_silent_dbus_name";
constexpr const char* kLegacyKey = "ide.auth.token_fallback";
constexpr const char* kLegacyToken = "legacy-token-1";

bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string self_path() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

// The milliseconds of a "[YYYY-MM-DD HH:MM:SS.mmm] ..." log line, or none.
std::optional<double> log_time_ms(const std::string& line) {
  std::tm parts{};
  int millis = 0;
  if (std::sscanf(line.c_str(), "[%d-%d-%d %d:%d:%d.%d]", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &millis) != 7) {
    return std::nullopt;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return static_cast<double>(timegm(&parts)) * 1000.0 + millis;
}

// The log line holding `text`, or "".
std::string log_line(const std::string& log, const std::string& text) {
  const auto at = log.find(text);
  if (at == std::string::npos) return "";
  const auto start = log.rfind('\n', at);
  const auto end = log.find('\n', at);
  return log.substr(start == std::string::npos ? 0 : start + 1,
                    end == std::string::npos ? std::string::npos : end - start - 1);
}

class SecretStart : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"dbus-run-session", "gnome-keyring-daemon"}) {
      if (!on_path(program)) GTEST_SKIP() << program << " is not installed";
    }
    std::filesystem::create_directories(ws_.path("run"));
    std::filesystem::permissions(ws_.path("run"), std::filesystem::perms::owner_all);
    KvStore legacy;
    legacy.entries.emplace(std::string(kLegacyKey), kLegacyToken);
    // The loaded session is validated at once: against a loopback port nothing answers.
    legacy.entries.emplace("ide.auth.server_url", test::refused_url());
    ASSERT_TRUE(kv_write_file(ws_.path("state/app-kv.json"), legacy));
  }

  // Runs `script` (sh, with $1 the program, $2 the silent-name helper, $3 a ready file and $4 this
  // test program) inside a private session bus; its output is the program's log.
  test::CommandResult in_private_session(const std::string& script, bool wait_for_secrets) {
    test::CommandOptions options;
    options.env = {{"HOME", ws_.root().string()},
                   {"XDG_DATA_HOME", ws_.path("data").string()},
                   {"XDG_RUNTIME_DIR", ws_.path("run").string()},
                   {"OSTREL_STATE_DIR", ws_.path("state").string()},
                   {"QT_QPA_PLATFORM", "offscreen"},
                   {"OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME", "1"},
                   {"OSTREL_TEST_WAIT_FOR_SECRETS", wait_for_secrets ? "1" : "0"},
                   {"OSTREL_LOG", std::nullopt},
                   {"DISPLAY", std::nullopt},
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    options.timeout = std::chrono::seconds(90);
    auto result = test::run_command({"dbus-run-session", "--", "sh", "-c", script, "sh", kOstrel,
                                     kSilentName, ws_.path("ready").string(), self_path()},
                                    options);
    std::filesystem::remove(ws_.path("ready"));
    return result;
  }

  // Waits (at most 20 s) for the silent-name helper to own its name.
  static std::string wait_ready() {
    return "i=0; while [ ! -e \"$3\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; ";
  }

  std::optional<std::string> legacy_in_file() {
    auto file = kv_read_file(ws_.path("state/app-kv.json"));
    if (!file) return std::nullopt;
    auto found = file->entries.find(std::string(kLegacyKey));
    if (found == file->entries.end()) return std::nullopt;
    return found->second;
  }

  // The window was shown before any credential call answered, and how long after the start.
  static void expect_window_first(const std::string& log) {
    const std::string started = log_line(log, "starting");
    const std::string shown = log_line(log, "main window shown");
    ASSERT_FALSE(shown.empty()) << log;
    for (const char* credential_line : {"credential store", "stays in app-kv.json"}) {
      const auto at = log.find(credential_line);
      if (at != std::string::npos) {
        EXPECT_LT(log.find("main window shown"), at) << log;
      }
    }
    if (auto from = log_time_ms(started), to = log_time_ms(shown); from && to) {
      std::printf("window shown %.0f ms after the start\n", *to - *from);
    }
  }

  test::TempWorkspace ws_{"secret-start"};
};

TEST_F(SecretStart, APromptingKeyringNeitherDelaysTheWindowNorLosesTheSecret) {
  // A keyring daemon with no keyring yet: storing asks for a new keyring's password through the
  // system prompter, which here never answers.
  const std::string prompting =
      "\"$2\" org.gnome.keyring.SystemPrompter \"$3\" & " + wait_ready() +
      "gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1; \"$1\"";
  auto first = in_private_session(prompting, /*wait_for_secrets=*/false);
  ASSERT_FALSE(first.timed_out) << first.out << first.err;
  EXPECT_EQ(first.exit_code, 0) << first.out << first.err;
  expect_window_first(first.out);
  EXPECT_EQ(legacy_in_file(), kLegacyToken);

  // The same start waiting for its secrets: the move times out, and the secret stays.
  auto waited = in_private_session(prompting, /*wait_for_secrets=*/true);
  EXPECT_EQ(waited.exit_code, 0) << waited.out << waited.err;
  expect_window_first(waited.out);
  EXPECT_NE(waited.out.find("no answer within 5000 ms"), std::string::npos) << waited.out;
  EXPECT_EQ(legacy_in_file(), kLegacyToken);

  // The next start with an unlocked keyring moves it.
  const std::string unlocked =
      "printf vy-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
      "\"$1\" && VY_SECRET_START_CHECK=1 \"$4\" --gtest_filter=SecretStartCheck.ReadTheKeyring";
  auto next = in_private_session(unlocked, /*wait_for_secrets=*/true);
  EXPECT_EQ(next.exit_code, 0) << next.out << next.err;
  EXPECT_EQ(legacy_in_file(), std::nullopt) << next.out;
  EXPECT_NE(next.out.find(std::string("keyring holds auth.token = ") + kLegacyToken),
            std::string::npos)
      << next.out;
}

TEST_F(SecretStart, AServiceThatNeverAnswersDoesNotDelayTheWindow) {
  const std::string silent = "\"$2\" org.freedesktop.secrets \"$3\" & " + wait_ready() + "\"$1\"";
  auto first = in_private_session(silent, /*wait_for_secrets=*/false);
  ASSERT_FALSE(first.timed_out);
  EXPECT_EQ(first.exit_code, 0) << first.out << first.err;
  expect_window_first(first.out);
  EXPECT_EQ(legacy_in_file(), kLegacyToken);

  auto waited = in_private_session(silent, /*wait_for_secrets=*/true);
  EXPECT_EQ(waited.exit_code, 0) << waited.out << waited.err;
  expect_window_first(waited.out);
  EXPECT_NE(waited.out.find("no answer within 5000 ms"), std::string::npos) << waited.out;
  EXPECT_EQ(legacy_in_file(), kLegacyToken);
}

TEST_F(SecretStart, WithoutAnySecretServiceTheSecretStaysAcrossStarts) {
  for (int start = 0; start < 2; ++start) {
    test::CommandOptions options;
    options.env = {{"OSTREL_STATE_DIR", ws_.path("state").string()},
                   {"QT_QPA_PLATFORM", "offscreen"},
                   {"OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME", "1"},
                   {"OSTREL_TEST_WAIT_FOR_SECRETS", "1"},
                   {"OSTREL_LOG", std::nullopt},
                   {"DISPLAY", std::nullopt},
                   {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vy-no-bus"}};
    options.timeout = std::chrono::seconds(60);
    auto result = test::run_command({kOstrel}, options);
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    expect_window_first(result.out);
    EXPECT_NE(result.out.find("ide.auth.token_fallback stays in app-kv.json"), std::string::npos)
        << result.out;
    EXPECT_EQ(legacy_in_file(), kLegacyToken) << "start " << start;
  }
}

// Run by the unlocked-keyring case inside its session, after the program: what the keyring holds.
TEST(SecretStartCheck, ReadTheKeyring) {
  if (std::getenv("VY_SECRET_START_CHECK") == nullptr) GTEST_SKIP() << "run inside a session";
  auto store = SecretServiceStore::connect();
  ASSERT_TRUE(store) << store.error().message();
  auto token = (*store)->read_secret(kAccountTokenCredential);
  ASSERT_TRUE(token) << token.error().message();
  std::printf("keyring holds auth.token = %s\n", token->value_or("(nothing)").c_str());
}

}  // namespace
}  // namespace vy::app
