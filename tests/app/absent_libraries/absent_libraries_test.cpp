// Every library the start does not link is reported missing here (the test's environment sets
// OSTREL_TEST_NO_LAZY_LIBRARIES): the layers must answer as they do when the library's first call
// fails, and never call into a library they could not load.
#include <gtest/gtest.h>

#include <chrono>

#include "app/services/auth/curl_url.h"
#include "app/services/folder_picker/portal_folder_picker.h"
#include "app/services/update/package_verification.h"
#include "app/state/credential_store.h"
#include "core/git_ops/git_repository.h"
#include "core/git_ops/snapshots.h"
#include "core/net/credential_transport.h"
#include "core/net/http_client.h"
#include "support/git_fixture.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using namespace std::chrono_literals;

TEST(AbsentLibraries, HttpRequestFailsAsWhenLibcurlCannotBeInitialised) {
  net::HttpRequest request;
  request.url = "http://127.0.0.1:9/never";
  auto response = net::http_send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind, net::HttpErrorKind::Transport);
  EXPECT_EQ(response.error().detail, "libcurl could not be initialised");
  // The credential rule lets the request through to that failure, as when no URL handle is made.
  EXPECT_TRUE(net::check_credential_transport("http://example.com/"));
  app::CurlUrl url;
  EXPECT_EQ(url.set("https://example.com/a").error().message(), "out of memory");
  EXPECT_EQ(url.get(CURLUPART_HOST), "");
}

TEST(AbsentLibraries, GitFindsNoRepositoryToSnapshot) {
  test::GitFixture repo;
  repo.write_file("a.txt", "one\n");
  ASSERT_FALSE(repo.commit_all("first").empty());
  repo.write_file("a.txt", "two\n");
  const std::filesystem::path& root = repo.root();
  auto snapshot = create_git_snapshot(root);
  ASSERT_TRUE(snapshot);
  EXPECT_FALSE(snapshot->has_value());
  EXPECT_EQ(git_head_sha(root), std::nullopt);
  auto repository = git::open_repository_at(root);
  ASSERT_FALSE(repository);
  EXPECT_EQ(repository.error().message(), "an unknown git error occurred");
}

TEST(AbsentLibraries, CredentialsAreKeptForTheSessionOnly) {
  auto service = app::SecretServiceStore::connect();
  ASSERT_FALSE(service);
  EXPECT_TRUE(service.error().message().starts_with("secret service: "));
  auto store = app::open_credential_store();
  ASSERT_TRUE(store->write_secret("account", "token"));
  EXPECT_EQ(store->read_secret("account").value(), "token");
  EXPECT_FALSE(store->durable());
  store->cancel_running_call();
}

TEST(AbsentLibraries, FolderPickerLeavesThePickToTheWindowsDialog) {
  auto receiver = app::portal_folder_picker({.bus_address = "unix:path=/nonexistent/vy-bus"})
                      ->pick(std::nullopt);
  auto answer = receiver.recv_for(20s, {}).value;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, app::FolderPickAnswer::Kind::Unavailable);
}

TEST(AbsentLibraries, UpdateVerificationFailsAsItsFirstOpenSslCall) {
  test::TempWorkspace dir;
  const std::filesystem::path file = dir.write_file("package", "bytes");
  EXPECT_EQ(app::sha256_file_hex(file).error().message(), "SHA-256 is unavailable");
  EXPECT_EQ(app::read_rsa_public_key("-----BEGIN PUBLIC KEY-----").error().message(),
            "out of memory");
  EXPECT_FALSE(app::verify_update_signature(file, "c2ln", app::update_public_key_pem()));
}

}  // namespace
}  // namespace vy
