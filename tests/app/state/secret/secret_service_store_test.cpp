// The libsecret credential store against a real Secret Service: the test re-runs itself inside a
// private D-Bus session with an unlocked gnome-keyring whose files live in a temporary folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/state/app_state.h"
#include "app/state/credential_store.h"
#include "app/state/secret_loading.h"
#include "app/state/state_test_env.h"

namespace vy::app {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

// Only exit status 0 counts as found, and both output streams are dropped. The name goes into the
// shell line unquoted, so pass a plain program name.
bool on_path(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Resolves the link to the running binary, so the child starts this same build whatever name or
// working directory the parent was started with.
std::string self_path() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Runs in the child process, and its steps build on each other: the first part leaves the token at
// "токен-2" and the provider key absent, and the start-up part relies on both. A failed ASSERT
// leaves only this function, but its caller returns right after it.
void exercise_secret_service(const std::filesystem::path& state_dir) {
  auto connected = SecretServiceStore::connect();
  ASSERT_TRUE(connected) << connected.error().message();
  SecretServiceStore& store = **connected;

  EXPECT_EQ(store.read_secret(kAccountTokenCredential).value(), std::nullopt);
  ASSERT_TRUE(store.write_secret(kAccountTokenCredential, "token-1"));
  EXPECT_EQ(store.read_secret(kAccountTokenCredential).value(), "token-1");
  ASSERT_TRUE(store.write_secret(kAccountTokenCredential, "токен-2"));
  EXPECT_EQ(store.read_secret(kAccountTokenCredential).value(), "токен-2");
  // An empty secret is a stored value, distinct from an absent one: it reads back as "", and as
  // nullopt only after the delete.
  ASSERT_TRUE(store.write_secret(kProviderApiKeyCredential, ""));
  EXPECT_EQ(store.read_secret(kProviderApiKeyCredential).value(), "");
  ASSERT_TRUE(store.delete_secret(kProviderApiKeyCredential));
  EXPECT_EQ(store.read_secret(kProviderApiKeyCredential).value(), std::nullopt);
  EXPECT_TRUE(store.delete_secret(kProviderApiKeyCredential)) << "deleting nothing is no error";

  // The start-up path: a legacy key in app-kv.json moves into the Secret Service.
  KvStore fixture;
  fixture.entries.emplace(std::string(keys::kProviderApiKey), "sk-legacy");
  ASSERT_TRUE(kv_write_file(state_dir / "app-kv.json", fixture));
  auto shared = open_credential_store();
  auto state = load_app_state(std::make_shared<Runtime>(1), nullptr, shared);
  start_loading_secrets(state);
  // The checks below read what the loading delivers, so they must wait until it has finished.
  state->credentials->wait_until_idle();
  EXPECT_TRUE(shared->durable());
  EXPECT_EQ(state->account.read()->token, "токен-2");
  EXPECT_EQ(state->provider_settings.read()->api_key, "sk-legacy");
  // Read through the first store object, not the one given to the state, so the key must have
  // reached the service itself.
  EXPECT_EQ(store.read_secret(kProviderApiKeyCredential).value(), "sk-legacy");
  auto on_disk = kv_read_file(state_dir / "app-kv.json");
  ASSERT_TRUE(on_disk);
  EXPECT_FALSE(on_disk->entries.contains(std::string(keys::kProviderApiKey)));
}

// Plays two roles, told apart by VY_SECRET_TEST_CHILD: the parent builds the private session and
// starts this binary again, and the child does the real checks.
TEST(SecretServiceStore, RoundTripInAPrivateKeyring) {
  if (const char* child = std::getenv("VY_SECRET_TEST_CHILD"); child != nullptr) {
    exercise_secret_service(std::getenv("OSTREL_STATE_DIR"));
    return;
  }
  for (const char* program : {"dbus-run-session", "gnome-keyring-daemon"}) {
    if (!on_path(program)) GTEST_SKIP() << program << " is not installed";
  }
  TempFolder home;
  const auto runtime_dir = home.path() / "run";
  const auto state_dir = home.path() / "state";
  std::filesystem::create_directories(runtime_dir);
  std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
  const auto log = home.path() / "child.log";
  // The filter limits the child to this one test. The binary's path is passed as $0 of the inner
  // shell, which avoids a further level of quoting, and exec puts the test in the shell's place so
  // that its exit status is the one handed back.
  const std::string command =
      "env HOME='" + home.path().string() + "' XDG_DATA_HOME='" + (home.path() / "data").string() +
      "' XDG_RUNTIME_DIR='" + runtime_dir.string() + "' OSTREL_STATE_DIR='" + state_dir.string() +
      "' VY_SECRET_TEST_CHILD=1 dbus-run-session -- sh -c 'printf vy-test | gnome-keyring-daemon "
      "--unlock --components=secrets >/dev/null 2>&1; exec \"$0\" "
      "--gtest_filter=SecretServiceStore.RoundTripInAPrivateKeyring' '" +
      self_path() + "' > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream output;
  output << in.rdbuf();
  // Without a RUN line the child never reached the test, so the session failed to start and the
  // machine, not the store, is the cause: skip instead of failing.
  if (output.str().find("[ RUN      ]") == std::string::npos) {
    GTEST_SKIP() << "no private D-Bus session with a Secret Service could be started: "
                 << output.str();
  }
  EXPECT_EQ(status, 0) << output.str();
  // Exit status 0 would also fit a child whose test was skipped, so the summary must name one
  // passed test.
  EXPECT_NE(output.str().find("[  PASSED  ] 1 test"), std::string::npos) << output.str();
}

TEST(SecretServiceStore, FallsBackToMemoryWhenNoServiceAnswers) {
  if (std::getenv("VY_SECRET_TEST_CHILD") != nullptr) GTEST_SKIP() << "parent-only case";
  ScopedEnv env;
  // The socket path does not exist, so connecting to the session bus fails even on a desktop with
  // a running keyring.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vy-no-bus");
  env.set("DISPLAY", std::nullopt);
  auto store = open_credential_store();
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->write_secret(kAccountTokenCredential, "session-only"));
  EXPECT_EQ(store->read_secret(kAccountTokenCredential).value(), "session-only");
  EXPECT_FALSE(store->durable()) << "the memory fallback keeps nothing beyond this process";
}

}  // namespace
}  // namespace vy::app
