// The shared fixtures are relied on by many suites: check the behaviour they promise.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/background_process.h"
#include "support/fake_http_server.h"
#include "support/git_fixture.h"
#include "support/run_command.h"
#include "support/temp_workspace.h"

namespace vy::test {
namespace {

using namespace std::chrono_literals;

TEST(TempWorkspace, WritesReadsAndRemovesEverything) {
  // Declared outside the block so that the path is still known after the workspace has been
  // destroyed.
  std::filesystem::path root;
  {
    TempWorkspace ws;
    root = ws.root();
    EXPECT_TRUE(std::filesystem::is_directory(root));
    // The explicit length of 5 keeps the bytes after the NUL. Together with the CR LF it shows
    // that files are written and read as raw bytes.
    ws.write_file("a/b/c.txt", std::string("x\0y\r\n", 5));
    EXPECT_EQ(ws.read_file("a/b/c.txt"), std::string("x\0y\r\n", 5));
    ws.mkdir("empty/inner");
    EXPECT_TRUE(ws.exists("empty/inner"));
    EXPECT_EQ(ws.path("a/b"), root / "a" / "b");
    // Deleting c.txt needs write permission on its folder, so for a user other than root the
    // destructor must first give that permission back.
    std::filesystem::permissions(
        ws.path("a/b"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(RunCommand, PassesArgumentsVerbatimAndCapturesBothStreams) {
  CommandOptions options;
  options.env = {{"VY_SUPPORT_PROBE", "probe value"}};
  options.stdin_text = "from stdin";
  const std::string tricky = "$(echo no) `x` ; 'q' \"d\"";
  // The second "sh" becomes $0 and tricky becomes $1. The script prints both values, copies stdin
  // with cat, writes to stderr and ends with 3, so one run covers arguments, environment, input,
  // both streams and the status.
  auto result = run_command(
      {"sh", "-c", "printf '%s|%s|' \"$1\" \"$VY_SUPPORT_PROBE\"; cat; echo err >&2; exit 3", "sh",
       tricky},
      options);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out, tricky + "|probe value|from stdin");
  EXPECT_EQ(result.err, "err\n");

  auto missing = run_command({"/nonexistent/program"});
  // Shells use 127 for a command that is not found; run_command is expected to report the same
  // without a shell.
  EXPECT_EQ(missing.exit_code, 127);

  CommandOptions short_limit;
  short_limit.timeout = 200ms;
  auto slow = run_command({"sleep", "20"}, short_limit);
  EXPECT_TRUE(slow.timed_out);
  // A killed child has no exit status, so exit_code keeps -1 and ok() is false.
  EXPECT_FALSE(slow.ok());
}

TEST(BackgroundProcess, RunsInItsFolderUntilItsInputEndsAndKillsWhatOutlivesTheLimit) {
  TempWorkspace ws;
  // cat holds the child open until its stdin ends; only then does it reach exit 3.
  BackgroundProcess child({"sh", "-c", "pwd; echo \"$VY_SAY\" >&2; cat >/dev/null; exit 3"},
                          {{"VY_SAY", "said"}}, ws.root());
  ASSERT_TRUE(child.started());
  // pwd runs before echo, so once "said" has arrived the folder's line is there too, and the exact
  // comparison below does not race with the child.
  ASSERT_TRUE(child.wait_for_output("said", 30s)) << child.output();
  EXPECT_EQ(child.output(), ws.root().string() + "\nsaid\n");
  EXPECT_FALSE(child.exited());
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(30s), 3);
  EXPECT_FALSE(child.wait_for_output("never", 30s));  // an ended child gives no more

  BackgroundProcess stuck({"sleep", "600"});
  // The sleep far outlives the 50 ms, so -1 stands for no normal exit and the signal shows how the
  // child was ended.
  EXPECT_EQ(stuck.wait_exit(50ms), -1);
  EXPECT_EQ(stuck.end_signal(), SIGKILL);
}

TEST(GitFixture, UsesItsOwnIdentityAndHome) {
  const char* before = getenv("HOME");
  // Copied at once, because a pointer from getenv may no longer be valid after the fixture changes
  // HOME.
  const std::string old_home = before ? before : "";
  {
    GitFixture repo;
    EXPECT_EQ(std::string(getenv("HOME")), repo.home().string());
    repo.write_file("a.txt", "one\n");
    const std::string first = repo.commit_all("first commit");
    // A full SHA-1 object name is 40 hex digits, without the newline that git prints after it.
    EXPECT_EQ(first.size(), 40u);
    EXPECT_EQ(repo.head(), first);
    EXPECT_EQ(repo.git({"log", "--format=%an <%ae>|%s"}),
              "Vy Test <vy-test@example.invalid>|first commit\n");
    EXPECT_EQ(repo.git({"rev-parse", "--abbrev-ref", "HEAD"}), "main\n");
    // --show-origin puts the config file's path before the value, so finding the old home's
    // .gitconfig there would mean the user's own settings leak in.
    EXPECT_EQ(
        repo.git({"config", "--show-origin", "--get", "user.name"}).find(old_home + "/.gitconfig"),
        std::string::npos);
    // A message that a shell would expand stays as written.
    repo.commit_all("$(touch pwned) `id`");
    EXPECT_EQ(repo.git({"log", "-1", "--format=%s"}), "$(touch pwned) `id`\n");
    EXPECT_FALSE(repo.workspace().exists("pwned"));
    EXPECT_FALSE(repo.run({"no-such-subcommand"}).ok());
  }
  const char* after = getenv("HOME");
  // An unset HOME and an empty one compare equal here.
  EXPECT_EQ(after ? std::string(after) : "", old_home);
}

// cpp-httplib's own client, so these checks do not depend on the product's HTTP client.
httplib::Client client_for(const FakeHttpServer& server) {
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(30, 0);
  return client;
}

TEST(FakeHttpServer, UnscriptedRequestsGet404AndSequencesRepeatTheirLast) {
  FakeHttpServer server;
  // Two answers for the same method and path form a sequence: the first request gets "one", the
  // second "two", and later ones "two" again.
  server.answer("GET", "/seq", ScriptedAnswer::whole(200, "one"));
  server.answer("GET", "/seq", ScriptedAnswer::whole(500, "two", {{"X-N", "2"}}));
  auto client = client_for(server);
  std::vector<std::pair<int, std::string>> seen;
  // The third request adds a query, which must not keep it from matching /seq; the fourth has no
  // script at all.
  for (const char* path : {"/seq", "/seq", "/seq?x=1", "/other"}) {
    auto response = client.Get(path);
    ASSERT_TRUE(response) << path;
    seen.emplace_back(response->status, response->body);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                      {200, "one"}, {500, "two"}, {500, "two"}, {404, "no scripted answer"}}));
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].path, "/seq");
  EXPECT_EQ(requests[2].query, "x=1");
  EXPECT_EQ(requests[3].path, "/other");
  // The client does not send this header, so it must not show up among the recorded ones.
  EXPECT_FALSE(requests[0].header("REMOTE_ADDR").has_value());
  EXPECT_LE(requests[0].arrived, requests[1].arrived);
}

TEST(FakeHttpServer, PlaysChunksAndBrokenBodies) {
  FakeHttpServer server;
  // A cut at 0 has no text before it. In chunked encoding a chunk of length zero ends the body, so
  // this edge must not cost the client the rest of "abcdef".
  server.answer(
      "POST", "/chunks",
      ScriptedAnswer::chunked(201, split_at("abcdef", {0, 1, 4}, 2ms), {{"X-Kind", "stream"}}));
  server.answer("GET", "/broken", ScriptedAnswer::close_mid_body(200, "0123456789", 4));
  auto client = client_for(server);
  auto streamed = client.Post("/chunks", "payload", "text/plain");
  ASSERT_TRUE(streamed);
  EXPECT_EQ(streamed->status, 201);
  EXPECT_EQ(streamed->body, "abcdef");
  EXPECT_EQ(streamed->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_EQ(streamed->get_header_value("X-Kind"), "stream");
  EXPECT_EQ(server.requests().at(0).body, "payload");
  auto broken = client.Get("/broken");
  // A client may report an error or hand over the part it got; the one wrong result is the
  // complete body.
  EXPECT_FALSE(broken && broken->body == "0123456789");
}

TEST(FakeHttpServer, StopsPromptlyDuringAStallAndADelayedStream) {
  // Held by pointer so that the test can choose the moment of destruction and time it.
  auto server = std::make_unique<FakeHttpServer>();
  server->answer("GET", "/stall", ScriptedAnswer::stall());
  server->answer("GET", "/slow", ScriptedAnswer::chunked(200, {{0ms, "a"}, {60000ms, "b"}}));
  // The port is copied because the client threads are still running when the server goes away.
  const int port = server->port();
  auto fetch = [port](const char* path) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    client.Get(path);
  };
  std::jthread stalled(fetch, "/stall");
  std::jthread slow(fetch, "/slow");
  ASSERT_TRUE(server->wait_for_requests(2));
  // Gives the slow answer time to send "a" and enter its wait of 60 seconds, so the server is
  // stopped in the middle of a stream.
  std::this_thread::sleep_for(50ms);
  const auto started = std::chrono::steady_clock::now();
  server.reset();
  // 10 s is well below both the 60 s chunk delay and the clients' 30 s read timeout, so waiting
  // for either would fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST(FakeHttpServer, RefusedPortRefuses) {
  httplib::Client client("127.0.0.1", refused_port());
  client.set_connection_timeout(5, 0);
  auto response = client.Get("/");
  ASSERT_FALSE(response);
  // Checks the kind of error as well, so a read failure after a successful connection does not
  // pass as a refusal.
  EXPECT_EQ(response.error(), httplib::Error::Connection);
}

}  // namespace
}  // namespace vy::test
