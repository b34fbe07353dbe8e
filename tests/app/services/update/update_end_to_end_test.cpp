// The update check, download, verification and installer launch against a loopback update server,
// with RSA key pairs the test makes with OpenSSL. The launch reaches a recording launcher and the
// program's end is a recording hook.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app/services/service_fixture.h"
#include "app/services/update/package_verification.h"
#include "app/services/update/update_check.h"
#include "app/services/update/update_install.h"
#include "app/services/update/update_test_support.h"
#include "app/state/private_files.h"
#include "app/state/update_ops.h"
#include "support/fake_http_server.h"
#include "support/raw_http_server.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using test::FakeHttpServer;
using test::ScriptedAnswer;
using testing::RecordingLauncher;
using testing::ServiceFixture;
using testing::TestKeyPair;

// The pair is made on first use and then shared by all tests in the process, so the many harnesses
// below do not each pay for a new RSA key.
const TestKeyPair& publisher_key() {
  static const TestKeyPair key;
  return key;
}
// A second pair whose signatures are well formed but do not belong to the publisher's key.
const TestKeyPair& stranger_key() {
  static const TestKeyPair key;
  return key;
}

// The text in extra goes in unescaped just before the closing brace, so it must start with its own
// comma, as in ,"version":"0.1.70". The checksum and signature are fixed because a check only
// reads the manifest and does not verify a package.
std::string manifest_json(const std::string& version, const std::string& extra = "") {
  return R"({"version":")" + version +
         R"(","notes":"n","url":"https://updates.example.com/p.msi","signature":"c2ln",)" +
         R"("file_name":"p.msi","checksum_sha256":"00","package_kind":"msi")" + extra + "}";
}

struct UpdateHarness {
  UpdateHarness() { launcher = std::make_shared<RecordingLauncher>(&f.state); }

  UpdateInstallEnvironment environment() {
    UpdateInstallEnvironment environment;
    environment.public_key_pem = publisher_key().public_pem();
    environment.launcher = launcher;
    environment.install_location = InstallLocation{"/opt/ostrel", "ostrel"};
    // Unlike a real program end, this hook returns, so the install call comes back to the test. It
    // stores a copy of the update state at that moment; at_exit[i] belongs to exits[i]. The hook
    // captures the harness by address, so the harness must stay in place while an install runs.
    environment.exit = [this](int status) {
      exits.push_back(status);
      at_exit.push_back(f.update());
    };
    environment.download_time_limit = download_time_limit;
    // When a test sets no limit, the environment's own default stays in force, which the size
    // tests below expect to be 536870912 bytes.
    if (max_package_bytes) environment.max_package_bytes = *max_package_bytes;
    return environment;
  }

  // A manifest for `bytes`, served at /packages/{name}, signed by the publisher.
  DesktopUpdateManifest manifest(const std::string& bytes,
                                 const std::string& name = "Ostrel-0.1.69.msi",
                                 const std::string& kind = "msi",
                                 const std::string& version = "0.1.69") {
    DesktopUpdateManifest m;
    m.version = version;
    m.url = server.url("/packages/" + name);
    // The signature covers the package bytes themselves, not their digest, and the checksum is
    // taken from the same bytes. A test may therefore change the url, name or kind afterwards and
    // both still fit the package.
    m.signature = testing::base64(publisher_key().sign(bytes));
    m.file_name = name;
    m.checksum_sha256 = testing::sha256_hex_of(bytes);
    m.package_kind = kind;
    return m;
  }

  void install(const DesktopUpdateManifest& m, std::optional<std::string> server_url = std::nullopt,
               const std::string& current = "0.1.68", bool russian = false) {
    UpdateInstallJob job;
    // No value means the harness server. A blank string is a given value and is passed on as it
    // is, which the blank server case needs.
    job.server_url = server_url.value_or(server.url());
    job.manifest = m;
    job.current_version = current;
    job.russian = russian;
    {
      // Puts the state where it stands when an install begins: busy, with a known update. The
      // inner scope gives up the write access before the install starts, because the install
      // writes the same state.
      auto update = f.state->update_state.write();
      update->busy = true;
      update->available = m;
    }
    // Calls the install directly on the test's thread, so the result can be read as soon as it
    // returns. This also goes past the platform test in download_and_install_update, which would
    // refuse on Linux.
    install_desktop_update(f.state, job, environment(), stop);
  }

  void check(const std::string& server_url, const std::string& channel = "stable",
             bool russian = false) {
    // The state is marked busy first, so a later false shows that the check itself cleared it. The
    // write access ends with this statement, before the check needs it.
    f.state->update_state.write()->busy = true;
    check_desktop_update(f.state, UpdateCheckJob{server_url, channel, "0.1.68", russian}, 5s);
  }

  std::filesystem::path package_path(const std::string& name,
                                     const std::string& version = "0.1.69") const {
    // The folder is named after the version without a leading v: a manifest for v0.2.0 is stored
    // under 0.2.0, so callers pass the bare number.
    return f.state_folder() / "desktop-updates" / version / name;
  }

  // Declared before the fixture and so destroyed after it: the server is still there while the
  // fixture's destructor waits for the last jobs.
  FakeHttpServer server;
  ServiceFixture f;
  std::shared_ptr<RecordingLauncher> launcher;
  std::optional<std::uint64_t> max_package_bytes;
  std::chrono::milliseconds download_time_limit = 10s;
  // An empty token can never ask for a stop, so installs run to their end unless a test puts in
  // its own token.
  std::stop_token stop;
  std::vector<int> exits;
  std::vector<UpdateState> at_exit;
};

// --- The check ---

TEST(UpdateEndToEnd, CheckRequestPathTable) {
  UpdateHarness h;
  // The answer belongs to this one path. A check that kept part of the configured path would not
  // match it.
  h.server.answer("GET", "/api/updates/desktop/windows/x86_64/0.1.68",
                  ScriptedAnswer::whole(204, ""));
  const std::string port = std::to_string(h.server.port());
  const std::vector<std::pair<std::string, std::string>> servers{
      {"  " + h.server.url() + "///  ", "stable"},
      {h.server.url("/configured/path/?channel=x&q=1#fragment"), "stable"},
      {"HTTP://127.0.0.1:" + port, "beta-channel-x"},
      {"http://localhost:" + port + "/", "nightly-channel-y"},
  };
  // Blanks, extra slashes, a path with query and fragment, an upper-case scheme and the name
  // localhost must all lead to the same request on the same server.
  for (const auto& [url, channel] : servers) h.check(url, channel);
  const auto requests = h.server.requests();
  ASSERT_EQ(requests.size(), servers.size());
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/updates/desktop/windows/x86_64/0.1.68");
    EXPECT_EQ(request.query, "") << "the configured query is dropped";
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    // Two of the channel names contain the word "channel", so looking for that word in each header
    // value would reveal a channel that was sent along.
    for (const auto& [name, value] : request.headers) {
      EXPECT_EQ(value.find("channel"), std::string::npos) << name << ": the channel is never sent";
    }
  }
  EXPECT_EQ(h.f.update().status, "Up to date");
}

TEST(UpdateEndToEnd, CheckOutcomeTable) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string expected_status;
    std::optional<std::string> expected_version;  // the known update afterwards
  };
  const std::string failed = "Update check failed: ";
  // The running version is 0.1.68. A pre-release sorts below its release, so 0.1.68-beta is old
  // while 0.1.69-beta is new, and 0.1.68+1 counts as newer because of its build part. Leading
  // blanks and small v letters are ignored for the comparison but kept in the text shown; a
  // capital V is not skipped and fails to parse.
  const std::vector<Case> cases{
      {"no_content", 204, "", "Up to date", std::nullopt},
      {"same_version", 200, manifest_json("0.1.68"), "Up to date", std::nullopt},
      {"older", 200, manifest_json("0.1.67"), "Up to date", std::nullopt},
      {"pre_release_of_running", 200, manifest_json("0.1.68-beta"), "Up to date", std::nullopt},
      {"pre_release_of_next", 200, manifest_json("0.1.69-beta"), "Update 0.1.69-beta is available",
       "0.1.69-beta"},
      {"build_metadata", 200, manifest_json("0.1.68+1"), "Update 0.1.68+1 is available",
       "0.1.68+1"},
      {"v_prefix_shown_as_sent", 200, manifest_json("v0.1.69"), "Update v0.1.69 is available",
       "v0.1.69"},
      {"blanks_and_vs", 200, manifest_json("  vv0.1.70"), "Update   vv0.1.70 is available",
       "  vv0.1.70"},
      {"not_found", 404, "missing", failed + "desktop update check failed with 404 Not Found",
       std::nullopt},
      {"unknown_status", 599, "",
       failed + "desktop update check failed with 599 <unknown status code>", std::nullopt},
      {"capital_v", 200, manifest_json("V0.2.0"),
       failed + "unexpected character 'V' while parsing major version number", std::nullopt},
      {"two_numbers", 200, manifest_json("0.2"),
       failed + "unexpected end of input while parsing patch version number", std::nullopt},
  };
  UpdateHarness h;
  // All cases share one harness but each gets its own server, so an answer cannot leak into the
  // next case while the update state does carry over. The state is therefore seeded again in each
  // round.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttpServer server;
    server.answer_any(ScriptedAnswer::json(c.status, c.body));
    // An update found earlier is forgotten by every later answer but a newer update.
    DesktopUpdateManifest earlier;
    earlier.version = "9.9.9";
    h.f.state->update_state.write()->available = earlier;
    h.f.state->update_state.write()->latest_version = "9.9.9";
    // Read after the seeding and just before the check, so that a higher value can come only from
    // the check.
    const auto revision = h.f.state->ui_revision.load();
    h.check(server.url());
    EXPECT_GT(h.f.state->ui_revision.load(), revision) << "the panel is redrawn";
    const UpdateState update = h.f.update();
    EXPECT_EQ(update.status, c.expected_status);
    EXPECT_FALSE(update.busy);
    // The version and the stored manifest must appear and vanish together; one without the other
    // would offer an update that cannot be installed.
    EXPECT_EQ(update.latest_version, c.expected_version);
    EXPECT_EQ(update.available.has_value(), c.expected_version.has_value());
    if (update.available) {
      EXPECT_EQ(update.available->version, *c.expected_version);
    }
    if (c.expected_status.starts_with(failed)) {
      // The error is the status without its prefix. For the 404 case that leaves "desktop update
      // check failed with 404 Not Found".
      EXPECT_EQ(update.last_error, c.expected_status.substr(failed.size()));
    } else {
      EXPECT_EQ(update.last_error, std::nullopt);
    }
    EXPECT_FALSE(update.updater_supported) << "the check records this platform's value";
  }
}

TEST(UpdateEndToEnd, ManifestReaderTable) {
  // One text stands for every manifest that cannot be read, so the status does not tell which
  // field was at fault.
  const std::string decode = "Update check failed: error decoding response body";
  // A repeated key, a second JSON value after the first, a missing url, a number as version and
  // plain text are all refused. White space at the end, notes that are null or absent and an
  // unknown extra field are accepted.
  const std::vector<std::pair<std::string, std::string>> cases{
      {manifest_json("0.1.69", R"(,"version":"0.1.70")"), decode},
      {manifest_json("0.1.69") + " {}", decode},
      {manifest_json("0.1.69") + " \n\t", "Update 0.1.69 is available"},
      {R"({"version":"0.1.69","notes":null,"url":"u","signature":"s","file_name":"f","checksum_sha256":"c","package_kind":"msi"})",
       "Update 0.1.69 is available"},
      {R"({"version":"0.1.69","url":"u","signature":"s","file_name":"f","checksum_sha256":"c","package_kind":"msi","extra":[1]})",
       "Update 0.1.69 is available"},
      {R"({"version":"0.1.69","signature":"s","file_name":"f","checksum_sha256":"c","package_kind":"msi"})",
       decode},
      {R"({"version":169,"url":"u","signature":"s","file_name":"f","checksum_sha256":"c","package_kind":"msi"})",
       decode},
      {"not json", decode},
  };
  UpdateHarness h;
  for (const auto& [body, expected] : cases) {
    SCOPED_TRACE(body);
    FakeHttpServer server;
    server.answer_any(ScriptedAnswer::json(200, body));
    h.check(server.url());
    EXPECT_EQ(h.f.update().status, expected);
  }
  // The notes travel along when given.
  FakeHttpServer server;
  server.answer_any(ScriptedAnswer::json(200, manifest_json("0.1.69")));
  h.check(server.url());
  EXPECT_EQ(h.f.update().available->notes, "n");
}

TEST(UpdateEndToEnd, CheckFaultsBeforeAnyRequest) {
  UpdateHarness h;
  // Once blanks and slashes are trimmed nothing is left, so this counts as no url at all.
  h.check("  //  ");
  EXPECT_EQ(h.f.update().status, "Update check failed: update server url is required");
  // Plain http is accepted for the loopback servers used in these tests but not for another host;
  // the refusal names that host.
  h.check("http://updates.example.com");
  EXPECT_EQ(h.f.update().status,
            "Update check failed: refusing plain http to updates.example.com: the update server "
            "url must use https");
  h.check(test::refused_url());
  // Only the first 17 characters of the url are compared, so whatever the message prints after
  // them does not matter.
  EXPECT_TRUE(h.f.update().status.starts_with(
      "Update check failed: error sending request for url (" + test::refused_url().substr(0, 17)))
      << h.f.update().status;
  // Nothing is scripted on the harness server, so it answers 404. This check makes the one request
  // counted below. Only the prefix is translated; the error behind it stays English.
  h.check(h.server.url(), "stable", true);
  EXPECT_EQ(h.f.update().status,
            "Не удалось проверить обновления: desktop update check failed "
            "with 404 Not Found");
  EXPECT_EQ(h.server.request_count(), 1U);
}

// --- Download, verification, launch ---

TEST(UpdateEndToEnd, GoodPackageIsDownloadedVerifiedReusedAndLaunched) {
  UpdateHarness h;
  const std::string bytes = testing::package_bytes(150'000);
  h.server.answer("GET", "/packages/Ostrel-0.1.69.msi", ScriptedAnswer::whole(200, bytes));
  const DesktopUpdateManifest m = h.manifest(bytes);
  const auto revision = h.f.state->ui_revision.load();
  h.install(m);

  // Asserted, not just expected, because the lines below read at_exit[0], which exists only if the
  // exit hook ran. The current status is printed to show why an install stopped early.
  ASSERT_EQ(h.exits, std::vector<int>{0}) << h.f.update().status;
  EXPECT_GE(h.f.state->ui_revision.load(), revision + 2) << "progress and the end are redrawn";
  const UpdateState& ended = h.at_exit[0];
  EXPECT_EQ(ended.status, "Installing 0.1.69") << "written before the program ends";
  EXPECT_FALSE(ended.busy);
  EXPECT_EQ(ended.latest_version, "0.1.69");
  EXPECT_EQ(ended.last_error, std::nullopt);
  // The first number is the bytes received and the second the announced total; both are 150000
  // here.
  EXPECT_EQ(ended.progress, (UpdateProgress{bytes.size(), bytes.size()}));

  // The launcher still sees the finished byte counts, while the exit hook sees "Installing
  // 0.1.69". Together they fix the order: download, launch, final status, exit.
  const auto statuses = h.launcher->statuses();
  ASSERT_EQ(statuses.size(), 1U);
  EXPECT_EQ(statuses[0], "Downloading update 150000 / 150000");
  const auto commands = h.launcher->commands();
  const std::string package = h.package_path("Ostrel-0.1.69.msi").string();
  EXPECT_EQ(commands[0].program, "powershell.exe");
  ASSERT_EQ(commands[0].args.size(), 5U);
  // The fifth argument is the script itself. The package path stands in double quotes inside the
  // single-quoted PowerShell string, so msiexec gets it as one argument even if it contains
  // blanks.
  EXPECT_EQ(commands[0].args[4],
            "Start-Sleep -Seconds 1; Start-Process -FilePath 'msiexec.exe' -ArgumentList @('/i', "
            "'\"" +
                package + "\"', '/passive', '/norestart')");

  // The file is private, and a second install reuses it without asking the server.
  struct stat info {};
  // The mask 0777 drops the file type bits from the mode, leaving only the permissions: 0600 for
  // the file and 0700 for its folder.
  ASSERT_EQ(::stat(package.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat(h.package_path("Ostrel-0.1.69.msi").parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  EXPECT_EQ(h.server.request_count(), 1U);
  // The stored file still matches the manifest, so the request count stays at 1 while the launcher
  // and the exit hook are reached a second time.
  h.install(m);
  EXPECT_EQ(h.server.request_count(), 1U);
  EXPECT_EQ(h.exits.size(), 2U);
  EXPECT_EQ(h.launcher->commands().size(), 2U);
}

TEST(UpdateEndToEnd, ProgressWithoutAContentLengthAndLenientFields) {
  UpdateHarness h;
  const std::string bytes = testing::package_bytes(100'000, 3);
  // A chunked answer names no length, so the progress ends as 100000 with no total and the status
  // shows one number without a slash.
  h.server.answer("GET", "/packages/ostrel_0.2.0-portable.zip",
                  ScriptedAnswer::chunked(200, test::split_at(bytes, {1000, 40'000, 70'000})));
  DesktopUpdateManifest m = h.manifest(bytes, "ostrel_0.2.0-portable.zip", "portable", "v0.2.0");
  // Upper-case digest, blanks around kind, name and signature: all accepted.
  for (char& c : m.checksum_sha256)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  m.package_kind = "  PORTABLE ";
  // The url was built from the clean name before these blanks were added, so the download still
  // finds its path. The stored file must also have the trimmed name, which package_path checks
  // below.
  m.file_name = " " + m.file_name + "\t";
  m.signature = "\n " + m.signature + " \r\n";
  h.install(m);
  ASSERT_EQ(h.exits, std::vector<int>{0}) << h.f.update().status;
  EXPECT_EQ(h.at_exit[0].status, "Installing v0.2.0");
  EXPECT_EQ(h.at_exit[0].progress, (UpdateProgress{bytes.size(), std::nullopt}));
  EXPECT_EQ(h.launcher->statuses()[0], "Downloading update 100000");
  const std::string package = h.package_path("ostrel_0.2.0-portable.zip", "0.2.0").string();
  // The archive is unpacked into a folder beside it, named after the file without .zip.
  const std::string stage = h.package_path("ostrel_0.2.0-portable", "0.2.0").string();
  const std::string script = h.launcher->commands()[0].args[4];
  EXPECT_NE(script.find("Expand-Archive -Force -LiteralPath '" + package + "' -DestinationPath '" +
                        stage + "'"),
            std::string::npos)
      << script;
  // A portable package has no installer, so the script starts the program from the install
  // location's folder and name, /opt/ostrel and ostrel.
  EXPECT_NE(script.find("Start-Process -FilePath '/opt/ostrel/ostrel'"), std::string::npos);
}

struct HostileCase {
  using Change = std::function<void(UpdateHarness&, DesktopUpdateManifest&)>;
  // The defaults describe a refusal before the download: no request made and no file left. Cases
  // that get further must give both values.
  HostileCase(std::string name, Change change, std::string message, std::size_t requests = 0,
              bool file_left = false, std::string server_url = "")
      : name(std::move(name)),
        change(std::move(change)),
        message(std::move(message)),
        requests(requests),
        file_left(file_left),
        server_url(std::move(server_url)) {}

  std::string name;
  // Runs after the good manifest is made and before the install, so each case differs from a
  // working install only by what it changes here.
  Change change;
  std::string message;     // the install's error, after "Update install failed: "
  std::size_t requests;    // requests the install made
  bool file_left;          // whether the package file exists afterwards
  std::string server_url;  // when not the harness server
};

std::vector<HostileCase> hostile_cases(const std::string& bytes) {
  // The wrong digest is given as 64 capital A but expected in the message as small a, because the
  // manifest's checksum is lower-cased before it is compared.
  const std::string digest = testing::sha256_hex_of(bytes);
  // Changes only the name and kind and leaves the url on the good package. The expected count of
  // zero requests thus shows that the name is judged before anything is fetched.
  auto named = [](std::string name, std::string kind = "msi") {
    return [name, kind](UpdateHarness&, DesktopUpdateManifest& m) {
      m.file_name = name;
      m.package_kind = kind;
    };
  };
  const std::string plain = "desktop update file name is not a plain file name: ";
  return {
      {"wrong_digest",
       [](UpdateHarness&, DesktopUpdateManifest& m) { m.checksum_sha256 = std::string(64, 'A'); },
       "desktop update checksum mismatch: expected " + std::string(64, 'a') + ", got " + digest, 1,
       false},
      {"signed_over_hex_digest",
       [digest](UpdateHarness&, DesktopUpdateManifest& m) {
         // Signs the text of the digest instead of the package. The checksum still fits, so the
         // file is fetched and stored before the signature fails: one request, and the file stays.
         // A wrong checksum, in contrast, leaves no file.
         m.signature = testing::base64(publisher_key().sign(digest));
       },
       "desktop update signature verification failed: signature error: verification error", 1,
       true},
      {"another_keys_signature",
       [bytes](UpdateHarness&, DesktopUpdateManifest& m) {
         // The right bytes and the right length, but signed with the other key, so only the choice
         // of key can make this fail.
         m.signature = testing::base64(stranger_key().sign(bytes));
       },
       "desktop update signature verification failed: signature error: verification error", 1,
       true},
      {"signature_of_383_bytes",
       [bytes](UpdateHarness&, DesktopUpdateManifest& m) {
         // A 3072-bit key gives signatures of 3072 / 8 = 384 bytes. Cutting off one byte must be
         // reported as a wrong length, not as a failed comparison.
         m.signature = testing::base64(publisher_key().sign(bytes).substr(0, 383));
       },
       "desktop update signature verification failed: signature error: signature is 383 bytes, "
       "expected 384",
       1, true},
      {"line_break_inside_base64",
       [](UpdateHarness&, DesktopUpdateManifest& m) { m.signature.insert(64, "\n"); },
       "invalid desktop update signature encoding: invalid symbol 0x0a at offset 64", 1, true},
      {"not_base64", [](UpdateHarness&, DesktopUpdateManifest& m) { m.signature = "c2ln*"; },
       "invalid desktop update signature encoding: invalid symbol '*' at offset 4", 1, true},
      {"dot_dot_slash", named("../x.msi"), plain + "../x.msi"},
      {"dot_dot_backslash", named("..\\setup.exe", "nsis"), plain + "..\\setup.exe"},
      {"drive_prefix", named("C:x.msi"), plain + "C:x.msi"},
      {"root", named("/x.msi"), plain + "/x.msi"},
      {"dot", named("."), plain + "."},
      {"dot_dot", named(".."), plain + ".."},
      {"separator", named("a/b.msi"), plain + "a/b.msi"},
      {"curly_quotes", named("Ostrel\u2019s\u2018.msi"), plain + "Ostrel\u2019s\u2018.msi"},
      {"straight_quote", named("it's.msi"), plain + "it's.msi"},
      {"exe_for_msi", named("setup.exe"),
       "desktop update file name must end with .msi for a msi package: setup.exe"},
      {"portable_without_zip", named("ostrel.tar", "portable"),
       "desktop update file name must end with .zip for a portable package: ostrel.tar"},
      {"portable_only_extension", named("..zip", "portable"),
       "desktop update file name must end with .zip for a portable package: ..zip"},
      {"kind_zip", named("ostrel.zip", "zip"), "unsupported desktop update package kind: zip"},
      {"file_url", [](UpdateHarness&, DesktopUpdateManifest& m) { m.url = "file:///etc/passwd"; },
       "unsupported desktop update url scheme: file"},
      {"ftp_url", [](UpdateHarness&, DesktopUpdateManifest& m) { m.url = "ftp://127.0.0.1/x.msi"; },
       "unsupported desktop update url scheme: ftp"},
      {"plain_http_elsewhere",
       [](UpdateHarness&, DesktopUpdateManifest& m) { m.url = "http://updates.example.com/x.msi"; },
       "refusing plain http to updates.example.com: the desktop update url must use https"},
      {"plain_http_server", [](UpdateHarness&, DesktopUpdateManifest&) {},
       "refusing plain http to updates.example.com: the update server url must use https", 0, false,
       "http://updates.example.com"},
      {"blank_server", [](UpdateHarness&, DesktopUpdateManifest&) {},
       "update server url is required", 0, false, "  "},
      {"downgrade", [](UpdateHarness&, DesktopUpdateManifest& m) { m.version = "0.1.67"; },
       "desktop update 0.1.67 is not newer than the running version 0.1.68"},
      {"pre_release_of_running",
       [](UpdateHarness&, DesktopUpdateManifest& m) { m.version = "0.1.68-beta"; },
       "desktop update 0.1.68-beta is not newer than the running version 0.1.68"},
      {"same_version", [](UpdateHarness&, DesktopUpdateManifest& m) { m.version = "v0.1.68"; },
       "desktop update v0.1.68 is not newer than the running version 0.1.68"},
      {"blank_checksum",
       [](UpdateHarness&, DesktopUpdateManifest& m) {
         // Checksum and file name are both blank, yet only the checksum is reported: this pins
         // down which of the two is tested first.
         m.checksum_sha256 = " ";
         m.file_name = "";
       },
       "desktop update checksum is required"},
      {"blank_file_name", [](UpdateHarness&, DesktopUpdateManifest& m) { m.file_name = "\t"; },
       "desktop update file name is required"},
      {"blank_signature", [](UpdateHarness&, DesktopUpdateManifest& m) { m.signature = " \n"; },
       "desktop update signature is required"},
      {"refused_download",
       [](UpdateHarness& h, DesktopUpdateManifest& m) { m.url = h.server.url("/missing.msi"); },
       "desktop update download failed with 404 Not Found", 1, false},
  };
}

TEST(UpdateEndToEnd, HostileInputsNeverReachTheLauncher) {
  const std::string bytes = testing::package_bytes(20'000, 11);
  for (const HostileCase& c : hostile_cases(bytes)) {
    SCOPED_TRACE(c.name);
    // Each case has a new harness, so request counts, launches and the state folder start empty
    // and the expected numbers are those of one install.
    UpdateHarness h;
    h.server.answer("GET", "/packages/Ostrel-0.1.69.msi", ScriptedAnswer::whole(200, bytes));
    DesktopUpdateManifest m = h.manifest(bytes);
    c.change(h, m);
    const auto revision = h.f.state->ui_revision.load();
    // An empty text in the case means the harness server. The two blanks of the blank server case
    // are not empty and so do reach the install.
    h.install(m, c.server_url.empty() ? std::nullopt : std::optional<std::string>(c.server_url),
              "0.1.68");
    const UpdateState update = h.f.update();
    EXPECT_EQ(update.status, "Update install failed: " + c.message);
    EXPECT_EQ(update_status_text(*h.f.state), update.status) << "no byte counts after a failure";
    EXPECT_EQ(update.last_error, c.message);
    EXPECT_GT(h.f.state->ui_revision.load(), revision);
    EXPECT_FALSE(update.busy);
    // Compared with the changed manifest, the one the install was given: a failed install must not
    // drop the update, so the user can try again.
    EXPECT_EQ(update.available, m) << "the update stays known";
    EXPECT_TRUE(h.launcher->commands().empty());
    EXPECT_TRUE(h.exits.empty());
    EXPECT_EQ(h.server.request_count(), c.requests);
    std::error_code ignored;
    // This looks at the unchanged package name in every case, also where the manifest asks for
    // another. The error code form keeps a file system error from throwing out of the loop.
    EXPECT_EQ(std::filesystem::exists(h.package_path("Ostrel-0.1.69.msi"), ignored), c.file_left);
  }
}

TEST(UpdateEndToEnd, DownloadCutMidBodyIsDownloadedAgainLater) {
  UpdateHarness h;
  const std::string bytes = testing::package_bytes(50'000, 5);
  // Two answers for one path are used in turn: the first install gets 20000 of 50000 bytes and
  // then a closed connection, the second gets the whole package.
  h.server.answer("GET", "/packages/Ostrel-0.1.69.msi",
                  ScriptedAnswer::close_mid_body(200, bytes, 20'000));
  h.server.answer("GET", "/packages/Ostrel-0.1.69.msi", ScriptedAnswer::whole(200, bytes));
  const DesktopUpdateManifest m = h.manifest(bytes);
  h.install(m);
  EXPECT_TRUE(h.f.update().status.starts_with(
      "Update install failed: request or response body error for url (" + m.url + ")"))
      << h.f.update().status;
  EXPECT_TRUE(h.exits.empty());
  EXPECT_FALSE(std::filesystem::exists(h.package_path("Ostrel-0.1.69.msi"))) << "no partial file";
  h.install(m);
  // Nothing was kept from the broken download, so the second install has to ask again, which makes
  // two requests.
  EXPECT_EQ(h.server.request_count(), 2U);
  EXPECT_EQ(h.exits, std::vector<int>{0}) << h.f.update().status;
}

// Writes zeros until the client hangs up.
void endless_zeros(test::RawConnection& connection) {
  const std::string block(64 * 1024, '\0');
  // The loop ends only when a send fails. The client must therefore hang up at its limit; one that
  // kept reading would never let this handler return.
  while (connection.send(block)) {
  }
}

TEST(UpdateEndToEnd, DownloadsAreCappedAndLeaveNoPartialFile) {
  const std::string bytes = testing::package_bytes(30'000, 13);
  struct Case {
    std::string name;
    test::RawHttpServer::Reply reply;
    std::optional<std::uint64_t> manifest_size;
    std::optional<std::uint64_t> max_package_bytes;
    std::string message;  // empty: installed
    bool fetched = true;  // false: refused before any connection
  };
  const std::string whole = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) +
                            "\r\nConnection: close\r\n\r\n" + bytes;
  // The reply is captured by value because the returned function is stored in a case and runs long
  // after this call has ended.
  auto send = [](std::string reply) {
    return [reply](test::RawConnection& connection) { connection.send(reply); };
  };
  // The limit is the smaller of the manifest's size and the package maximum. With 30000 bytes and
  // a manifest that says 29999, the download stops at 29999. A manifest size above the maximum,
  // such as 30000 against 1000, is refused without a connection. Without either value the default
  // 536870912, which is 512 MiB, applies.
  const std::vector<Case> cases = {
      {"50 GiB announced",
       [](test::RawConnection& connection) {
         if (connection.send("HTTP/1.1 200 OK\r\nContent-Length: 53687091200\r\n\r\n")) {
           endless_zeros(connection);
         }
       },
       std::nullopt, std::nullopt, "update package larger than 536870912 bytes"},
      {"endless without a length",
       [](test::RawConnection& connection) {
         if (connection.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) {
           endless_zeros(connection);
         }
       },
       std::nullopt, 100'000, "update package larger than 100000 bytes"},
      {"50 GiB announced by the manifest", endless_zeros, 53687091200, std::nullopt,
       "update package larger than 536870912 bytes", false},
      {"longer than the manifest says", send(whole), bytes.size() - 1, std::nullopt,
       "update package larger than 29999 bytes"},
      {"a manifest's size over the limit", send(whole), bytes.size(), 1000,
       "update package larger than 1000 bytes", false},
      {"a manifest's size within the limit", send(whole), bytes.size(), 100'000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Atomic because the server's handler counts while the test reads. It is declared before the
    // server, so it is still there when the server shuts down.
    std::atomic<int> connections = 0;
    test::RawHttpServer server([&](test::RawConnection& connection) {
      ++connections;
      c.reply(connection);
    });
    UpdateHarness h;
    h.max_package_bytes = c.max_package_bytes;
    // Checksum and signature fit the package in every case, so the size is the only reason left
    // for a refusal, and the last case can install.
    DesktopUpdateManifest m = h.manifest(bytes);
    m.url = server.url("/packages/Ostrel-0.1.69.msi");
    m.size = c.manifest_size;
    h.install(m);
    if (c.message.empty()) {
      EXPECT_EQ(h.exits, std::vector<int>{0}) << h.f.update().status;
      // The checks below are for refusals only; a case without a message must have reached the
      // exit hook.
      continue;
    }
    EXPECT_EQ(h.f.update().status, "Update install failed: " + c.message);
    EXPECT_TRUE(h.exits.empty());
    EXPECT_FALSE(std::filesystem::exists(h.package_path("Ostrel-0.1.69.msi")));
    // The handler counts every connection it is given, so zero shows that the manifest's size
    // alone was enough to refuse.
    if (!c.fetched) {
      EXPECT_EQ(connections.load(), 0) << "refused before a connection";
    }
  }
}

// A server that sends part of the package and then nothing: the time limit ends the download.
TEST(UpdateEndToEnd, ADownloadPastItsTimeLimitSaysSoInBothLanguages) {
  // Sends 1000 of the announced 100000 bytes and then stays silent for far longer than the time
  // limit, so neither a finished body nor a closed connection can end the download first.
  test::RawHttpServer server([](test::RawConnection& connection) {
    if (connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                        std::string(1000, 'p'))) {
      (void)connection.pause(60s);
    }
  });
  for (const bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "ru" : "en");
    UpdateHarness h;
    h.download_time_limit = 300ms;
    // The body never arrives in full, so the checksum and signature made from this text are not
    // reached.
    DesktopUpdateManifest m = h.manifest("unused");
    m.url = server.url("/packages/Ostrel-0.1.69.msi");
    h.install(m, std::nullopt, "0.1.68", russian);
    EXPECT_EQ(h.f.update().status,
              russian ? "Не удалось установить обновление: время загрузки обновления истекло"
                      : "Update install failed: update download timed out");
    // Here the error itself is translated too, not just the prefix in front of it.
    EXPECT_EQ(h.f.update().last_error,
              russian ? "время загрузки обновления истекло" : "update download timed out");
    EXPECT_TRUE(h.exits.empty());
    EXPECT_FALSE(std::filesystem::exists(h.package_path("Ostrel-0.1.69.msi")));
  }
}

TEST(UpdateEndToEnd, ACancelledDownloadLeavesNoPartialFile) {
  test::RawHttpServer server([](test::RawConnection& connection) {
    if (connection.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                        std::string(1000, 'p'))) {
      (void)connection.pause(60s);
    }
  });
  UpdateHarness h;
  DesktopUpdateManifest m = h.manifest("unused");
  m.url = server.url("/packages/Ostrel-0.1.69.msi");
  std::stop_source stop;
  // Set before the install starts, because install() passes on the token the harness holds at that
  // moment.
  h.stop = stop.get_token();
  std::thread canceller([&] {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Waits until some bytes have been counted, so the stop arrives in the middle of the body and
    // not before the connection. The deadline lets the thread end, and join() return, even if no
    // progress ever shows.
    while (!h.f.update().progress && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    stop.request_stop();
  });
  h.install(m);
  canceller.join();
  EXPECT_TRUE(h.f.update().status.starts_with("Update install failed: request cancelled"))
      << h.f.update().status;
  EXPECT_FALSE(std::filesystem::exists(h.package_path("Ostrel-0.1.69.msi")));
}

TEST(UpdateEndToEnd, LaunchFailureLeavesTheVerifiedPackage) {
  UpdateHarness h;
  const std::string bytes = testing::package_bytes(10'000, 9);
  h.server.answer("GET", "/packages/Ostrel-0.1.69.exe", ScriptedAnswer::whole(200, bytes));
  // The download and both verifications succeed; only the launch fails. The package is therefore
  // kept, and the exit hook must not run, since the program has to go on and show the error.
  h.launcher->fail_with = "No such file or directory";
  h.install(h.manifest(bytes, "Ostrel-0.1.69.exe", "nsis"));
  EXPECT_EQ(h.f.update().status, "Update install failed: No such file or directory");
  EXPECT_TRUE(h.exits.empty());
  EXPECT_TRUE(std::filesystem::exists(h.package_path("Ostrel-0.1.69.exe")));
  // The launcher records the command even when it fails. NSIS takes the target folder from /D,
  // which must be the last argument, and here it is the folder of the install location.
  EXPECT_EQ(h.launcher->commands()[0].args[4], "Start-Sleep -Seconds 1; Start-Process -FilePath '" +
                                                   h.package_path("Ostrel-0.1.69.exe").string() +
                                                   "' -ArgumentList @('/S', '/D=/opt/ostrel')");
}

// --- This platform ---

TEST(UpdateEndToEnd, OnLinuxCheckAndInstallSayTheUpdaterIsUnsupported) {
  UpdateHarness h;
  EXPECT_FALSE(h.f.update().updater_supported);
  // Goes through the state's own entry point instead of the harness, so this platform's support is
  // tested first.
  check_for_updates(h.f.state);
  EXPECT_EQ(h.f.update().status, "Native updater is unsupported on this platform");
  EXPECT_FALSE(h.f.update().busy);
  EXPECT_TRUE(h.f.update().checked);
  // An update is made available, so the refusal below can come only from the platform and not from
  // having nothing to install.
  h.f.state->update_state.write()->available = h.manifest("x");
  download_and_install_update(h.f.state);
  EXPECT_EQ(h.f.update().status, "Native updater is unsupported on this platform");
  EXPECT_FALSE(h.f.update().busy);
  set_status(*h.f.state, "");
  h.f.state->provider_settings.write()->locale = "ru-RU";
  check_for_updates(h.f.state);
  EXPECT_EQ(h.f.update().status, "Native updater не поддерживается на этой платформе");
  // Waits for any job that might have been started before the empty list and the request count are
  // taken as proof.
  h.f.settle();
  EXPECT_TRUE(h.f.jobs->started().empty()) << "no job runs";
  EXPECT_EQ(h.server.request_count(), 0U);
}

TEST(UpdateEndToEnd, BuiltInKeyIsAnRsa3072PublicKey) {
  EXPECT_EQ(update_public_key_pem().size(), 625U);
  EXPECT_TRUE(update_public_key_pem().starts_with("-----BEGIN PUBLIC KEY-----\n"));
  auto key = update_public_key();
  ASSERT_TRUE(key) << key.error().message();
  // The size fits the 384-byte signatures that the verification expects.
  EXPECT_EQ(EVP_PKEY_get_bits(key->get()), 3072);
  EXPECT_EQ(update_public_key_pem().find("PRIVATE"), std::string_view::npos);
  // A package the test's publisher signed does not verify with the built-in key.
  UpdateHarness h;
  const std::string bytes = testing::package_bytes(1000);
  const auto path = h.f.folder.path() / "p.msi";
  ASSERT_TRUE(write_new_private_file(path, bytes));
  // The same file and signature pass with the publisher's key first. The failure with the built-in
  // key below is then due to the key alone.
  EXPECT_TRUE(verify_update_signature(path, testing::base64(publisher_key().sign(bytes)),
                                      publisher_key().public_pem()));
  EXPECT_EQ(verify_update_signature(path, testing::base64(publisher_key().sign(bytes)),
                                    update_public_key_pem())
                .error()
                .message(),
            "desktop update signature verification failed: signature error: verification error");
  EXPECT_EQ(sha256_file_hex(path).value(), testing::sha256_hex_of(bytes));
  // A file that cannot be opened gives the system's error, with its number, and not a digest of
  // nothing.
  EXPECT_EQ(sha256_file_hex(h.f.folder.path() / "missing").error().message(),
            "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vy::app
