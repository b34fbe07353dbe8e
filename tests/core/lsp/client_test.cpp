/*
 * Exercises the language server client end to end against a scripted child process, and then its
 * parts over in-memory channels. Fixture tests write a JSON script, start the server through
 * start(), send requests with lsp_request and check the replies, the routed queues or the bodies
 * the server logged. A start already uses id 1 for "initialize" and sends "initialized", so a
 * test's own requests begin at id 2 and the log holds two bodies before them. The last two tests
 * need no process: one closes the writer's channel, the other feeds framed replies straight to the
 * reader task.
 */
#include "core/lsp/client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/lsp/memory_source.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"

namespace vy::lsp {
namespace {

using namespace std::chrono_literals;

// Null from getenv has to be turned into an empty string here, because building a std::string from
// a null pointer is undefined. With the variable unset, the fixture's starts fail as in
// ProgramThatCannotStart, which also passes an empty program.
std::string fake_server() {
  const char* path = std::getenv("VY_FAKE_LSP_SERVER");
  return path == nullptr ? std::string() : path;
}

// One JSON body per line, in file order. A log that does not exist yet gives an empty vector,
// since getline fails on the unopened stream, so callers may poll before the server has written
// anything.
std::vector<Json> logged(const std::filesystem::path& log) {
  std::vector<Json> bodies;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) bodies.push_back(Json::parse(line));
  return bodies;
}

// A fake server started with a script; the received bodies land in log().
class FakeServerTest : public ::testing::Test {
 protected:
  // Script and variables must be in place before start_lsp_client, because that call launches the
  // process and completes the initialize exchange before it returns. A script keyed by
  // "initialize" therefore already affects the result of this call.
  Result<StartedLspServer> start(const std::string& script) {
    ws.write_file("script.json", script);
    env.set("FAKE_LSP_SCRIPT", ws.path("script.json").string());
    env.set("FAKE_LSP_LOG", ws.path("log.jsonl").string());
    LspServerConfig config;
    config.program = fake_server();
    config.root_uri = "file:///work/";
    return start_lsp_client(runtime, config);
  }
  std::vector<Json> log() const { return logged(ws.path("log.jsonl")); }

  // Members are destroyed in reverse order: the runtime goes first, while the environment and the
  // workspace with its script and log still exist. Keep the runtime last.
  test::TempWorkspace ws{"vy-lsp-client"};
  test::ScopedEnv env;
  Runtime runtime{4};
};

TEST_F(FakeServerTest, InitializeIsTheFirstRequestAndIdsRiseAcrossClones) {
  auto server = start("{}");
  ASSERT_TRUE(server) << server.error().chain_text();
  // The copy must share the id counter with the original: "a" goes out through the clone as id 2
  // and "b" through the original as id 3. Separate counters would give both id 2.
  LspClient clone = server->client;
  ASSERT_TRUE(lsp_request(clone, "a", std::nullopt));
  ASSERT_TRUE(lsp_request(server->client, "b", Json::object()));
  // Killing the server ends its output, which lets the reader finish; joining first would wait on
  // a server that is still running.
  server->process.kill_group();
  server->reader.join();
  const auto bodies = log();
  ASSERT_EQ(bodies.size(), 4U);
  EXPECT_EQ(bodies[0]["method"], "initialize");
  EXPECT_EQ(bodies[0]["id"], 1);
  // The configured root shows up only under workspaceFolders, while rootUri is sent as null.
  const Json& params = bodies[0]["params"];
  EXPECT_EQ(params.size(), 4U);
  EXPECT_TRUE(params["processId"].is_number_integer());
  EXPECT_TRUE(params["rootUri"].is_null());
  EXPECT_EQ(params["capabilities"].dump(), R"({"textDocument":{"publishDiagnostics":{}}})");
  EXPECT_EQ(params["workspaceFolders"].dump(), R"([{"uri":"file:///work/","name":"workspace"}])");
  EXPECT_EQ(bodies[1].dump(), R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  // Comparing dumps pins the member order as well as the values. nullopt leaves "params" out
  // altogether, whereas an empty object is written as {}.
  EXPECT_EQ(bodies[2].dump(), R"({"jsonrpc":"2.0","id":2,"method":"a"})");
  EXPECT_EQ(bodies[3].dump(), R"({"jsonrpc":"2.0","id":3,"method":"b","params":{}})");
}

TEST_F(FakeServerTest, RepliesInAnotherOrderReachTheirOwnRequests) {
  auto server =
      start(R"({"first":[{"hold":true}],"second":[{"hold":true},{"release_held":true}]})");
  ASSERT_TRUE(server);
  // Starts as a failure, so the assertion below catches a reply that was never stored. The thread
  // writes this variable, hence the join before it is read.
  LspResult<Json> first = fail_lsp(LspError::transport("unset"));
  std::thread waiter([&] { first = lsp_request(server->client, "first", std::nullopt); });
  // "second" is sent only once "first" is in the server's log, so the server holds both.
  for (int i = 0; i < 500 && log().size() < 3; ++i) std::this_thread::sleep_for(10ms);
  // The third logged body is "first", after "initialize" and "initialized". Waiting for it fixes
  // the ids at 2 and 3; the loop gives up after 500 sleeps of 10 ms, about five seconds.
  auto second = lsp_request(server->client, "second", std::nullopt);
  waiter.join();
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)["id"], 2);
  EXPECT_EQ((*second)["id"], 3);
}

TEST_F(FakeServerTest, ReplyShapes) {
  // When a reply carries both members the error wins, and one with neither counts as a null
  // result. The raw frame's length of 60 is the exact byte count of its body, so editing that body
  // means changing the number too, or the following frame would be misread.
  auto server = start(R"({
    "both":[{"respond":{"result":1,"error":{"code":-1,"message":"bad"}}}],
    "neither":[{"respond":{}}],
    "data":[{"respond":{"error":{"code":-32601,"message":"M","data":{"x":1}}}}],
    "after_null_id":[{"raw":"Content-Length: 60\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":1,\"message\":\"x\"}}"},{"reply":5}]
  })");
  ASSERT_TRUE(server);
  auto both = lsp_request(server->client, "both", std::nullopt);
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error().kind(), LspErrorKind::Remote);
  EXPECT_EQ(both.error().message(), "lsp error -1: bad");
  EXPECT_TRUE(lsp_request(server->client, "neither", std::nullopt).value().is_null());
  auto data = lsp_request(server->client, "data", std::nullopt);
  EXPECT_EQ(data.error().code(), -32601);
  EXPECT_EQ(data.error().message(), "lsp error -32601: M");
  // The undecodable body is skipped; the next frame still arrives.
  EXPECT_EQ(lsp_request(server->client, "after_null_id", std::nullopt).value(), 5);
}

TEST_F(FakeServerTest, InitializeErrorFailsTheStart) {
  auto server = start(R"({"initialize":[{"reply_error":{"code":-32002,"message":"not now"}}]})");
  ASSERT_FALSE(server);
  // The chain text puts the outer step before its cause, so the server's own code and message stay
  // visible.
  EXPECT_EQ(server.error().chain_text(), "initialize failed: lsp error -32002: not now");
}

TEST_F(FakeServerTest, ServerExitFailsTheWaitingRequestWithTransport) {
  auto server = start(R"({"hover":[{"exit":0}]})");
  ASSERT_TRUE(server);
  auto hover = lsp_request(server->client, "hover", std::nullopt);
  ASSERT_FALSE(hover);
  EXPECT_EQ(hover.error().kind(), LspErrorKind::Transport);
  EXPECT_EQ(hover.error().message(), "lsp request failed: language server output ended");
  // Later requests fail at once.
  EXPECT_EQ(lsp_request(server->client, "x", std::nullopt).error().kind(), LspErrorKind::Transport);
}

TEST_F(FakeServerTest, NotificationsAndServerRequestsAreRouted) {
  auto server = start(R"({"initialized":[
    {"send":{"jsonrpc":"2.0","method":"textDocument/publishDiagnostics"}},
    {"send":{"jsonrpc":"2.0","method":"$/progress","params":{"token":1}}},
    {"send":{"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":7}}},
    {"send":{"jsonrpc":"2.0","id":40,"method":"workspace/configuration","params":{"items":[]}}},
    {"send":{"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"file:///a","diagnostics":[]}}},
    {"send":{"jsonrpc":"2.0","method":"window/logMessage","params":{"type":3,"message":"hi"}}}
  ]})");
  ASSERT_TRUE(server);
  auto first = server->notifications.recv_for(10s, {});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::get<PublishDiagnosticsParams>(*first).uri, "file:///a");
  auto second = server->notifications.recv_for(10s, {});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(std::get<LogMessageParams>(*second).message, "hi");
  // A message with both an id and a method travels on its own queue, so it does not show up
  // between the two notifications.
  auto request = server->server_requests.recv_for(10s, {});
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->id, 40);
  EXPECT_EQ(request->method, "workspace/configuration");
  EXPECT_EQ(request->params->dump(), R"({"items":[]})");
  EXPECT_TRUE(server->notifications.try_recv().is_empty());
}

TEST_F(FakeServerTest, RequestLimitEndsTheWait) {
  auto server = start(R"({"mute":[{"mute":true}]})");
  ASSERT_TRUE(server);
  // The server stays alive but never answers, so only the 50 ms limit can end this call.
  auto muted = lsp_request(server->client, "mute", std::nullopt, RequestWait{{}, 50ms});
  ASSERT_FALSE(muted);
  EXPECT_EQ(muted.error().message(), "lsp request failed: request timed out");
}

TEST(StartLspClientTest, ProgramThatCannotStart) {
  Runtime runtime(2);
  // The empty name takes the same failure path as a missing file; its message then ends in the
  // blank after "spawn".
  for (const std::string program : {"/nonexistent/server", ""}) {
    LspServerConfig config;
    config.program = program;
    auto server = start_lsp_client(runtime, config);
    ASSERT_FALSE(server);
    EXPECT_EQ(server.error().message(), "failed to spawn " + program);
    EXPECT_NE(server.error().cause(), nullptr);
  }
}

TEST(LspClientTest, ClosedWriterFailsSendsAtOnce) {
  auto [tx, rx] = channel<Json>();
  // Assembled by hand, with the id counter at 1, so the test keeps the receiving end and can close
  // it.
  LspClient client{std::make_shared<std::atomic<std::int64_t>>(1), tx,
                   std::make_shared<Mutex<PendingReplies>>(), Sender<LspEvent>()};
  rx.close();
  auto notified = lsp_notify(client, "exit", std::nullopt);
  ASSERT_FALSE(notified);
  EXPECT_EQ(notified.error().message(), "lsp request failed: channel closed");
  auto requested = lsp_request(client, "shutdown", std::nullopt);
  EXPECT_EQ(requested.error().message(), "lsp request failed: channel closed");
  // A request that could not be sent must not leave its reply slot behind, as no reply would ever
  // remove it.
  EXPECT_TRUE(client.pending->lock()->slots.empty());
}

TEST(LspReaderTaskTest, UnknownIdsAndSecondRepliesChangeNothing) {
  auto pending = std::make_shared<Mutex<PendingReplies>>();
  auto [slot, reply] = oneshot<LspResult<Json>>();
  // Registers request 1 by hand, the way a waiting caller would appear to the reader. Id 9 has no
  // slot, so its reply is dropped; the first reply to id 1 delivers 1, and the later 2 finds
  // nobody waiting.
  pending->lock()->slots.emplace(1, std::move(slot));
  testing::MemorySource source(testing::frame(R"({"jsonrpc":"2.0","id":9,"result":0})") +
                               testing::frame(R"({"jsonrpc":"2.0","id":1,"result":1})") +
                               testing::frame(R"({"jsonrpc":"2.0","id":1,"result":2})"));
  FrameReader frames(source);
  auto [requests_tx, requests_rx] = channel<LspServerRequest>();
  // The stream ends on a frame boundary, which the task reports as success. It still marks the
  // pending table closed, and since it owned the only request sender, the receiver sees a
  // disconnect.
  EXPECT_TRUE(lsp_reader_task(frames, pending, Sender<LspEvent>(), std::move(requests_tx)));
  EXPECT_EQ(reply.try_recv().value->value(), 1);
  EXPECT_TRUE(pending->lock()->closed);
  EXPECT_TRUE(requests_rx.try_recv().is_disconnected());
}

}  // namespace
}  // namespace vy::lsp
