// The application side of the LSP client against the scripted fake server, which stands in as the
// rust server (OSTREL_LSP_RUST_PROGRAM).

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/state/document_ops.h"
#include "app/state/lsp_paths.h"
#include "app/state/lsp_requests.h"
#include "app/state/lsp_session.h"
#include "app/state/lsp_sync.h"
#include "app/state/recording_launcher.h"
#include "server_text.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using lsp::Json;

// Waits (bounded) for a condition other jobs make true.
template <typename Condition>
bool eventually(Condition condition) {
  // The bound is 2000 tries of 10 ms, so at least 20 seconds. The condition is tested before each
  // sleep, so one that already holds costs no wait.
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last test after the final sleep, so a condition that came true during it still counts.
  return condition();
}

// Each test gets its own workspace, and a second directory for the script, the log and the pid
// list, so what a server writes never shows up among the workspace's files. Tests drive the
// application through `state()` and learn what reached the server by reading the log back.
class FakeRustServerTest : public ::testing::Test {
 protected:
  // The program, the log, the pid list and the script are all named through the environment, so
  // they are set here, before a test body can start the first client. VY_FAKE_LSP_SERVER has to be
  // set for the test binary itself.
  FakeRustServerTest() {
    env.set("OSTREL_LSP_RUST_PROGRAM", std::getenv("VY_FAKE_LSP_SERVER"));
    env.set("FAKE_LSP_LOG", (files.root() / "log.jsonl").string());
    env.set("FAKE_LSP_PIDS", (files.root() / "pids").string());
    // An empty script leaves the server to its own defaults: tests that never call `script` again
    // still get through initialize and shutdown.
    script("{}");
    state()->workspace.write()->workspace_root = ws.root();
  }

  // Replaces the whole script rather than adding to it, so a test that needs several methods
  // scripted puts them in one text. Call it before the process that should follow it is started; a
  // later call is for the next process.
  void script(const std::string& text) {
    files.write_file("script.json", text);
    env.set("FAKE_LSP_SCRIPT", files.path("script.json").string());
  }
  const std::shared_ptr<AppState>& state() { return fixture.state; }
  // Reads the file afresh on each call, one JSON body a line, in the order they were logged. While
  // there is no log file the list is empty, so `received` gives nothing and `answer` gives nullopt
  // instead of failing.
  std::vector<Json> log() const {
    std::vector<Json> bodies;
    std::ifstream in(files.path("log.jsonl"));
    for (std::string line; std::getline(in, line);) bodies.push_back(Json::parse(line));
    return bodies;
  }
  // Answers carry no "method", so that is tested before the name is compared. The result is a
  // copy: a message logged later is seen only by calling again.
  std::vector<Json> received(const std::string& method) const {
    std::vector<Json> out;
    for (auto& body : log()) {
      if (body.contains("method") && body["method"] == method) out.push_back(body);
    }
    return out;
  }
  // Our answer to the server's request with this id, once it arrived.
  std::optional<Json> answer(int id) const {
    // The two sides number their requests independently, so an id alone could match a request of
    // ours, such as initialize with id 1. A body with an id and no "method" can only be an answer.
    for (auto& body : log()) {
      if (!body.contains("method") && body.contains("id") && body["id"] == id) return body;
    }
    return std::nullopt;
  }
  // One line is counted for each process started, whether it still runs or not. A restart
  // therefore shows as 2 even when the first process is long gone, and with no pid file yet the
  // count is 0.
  std::size_t started_processes() const {
    std::ifstream in(files.path("pids"));
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  // Puts the buffer straight into the state and syncs nothing, so the server hears of it only with
  // the next sync or request. It also becomes the active file, which the `request_*` functions
  // work on; the cursor is set separately.
  void open(const std::string& path, const std::string& text) {
    state()->open_documents.write()->push_back(OpenDocument{path, text, text, false});
    *state()->active_file.write() = path;
  }
  // The text the server holds for the document: its didOpen's, with every didChange applied.
  std::string server_text(const std::string& path) const {
    // Replays the log from its start. A didOpen replaces the text and each didChange builds on
    // what came before, so a document opened again, even by a new process, starts over from its
    // latest didOpen. Messages about other documents, or about none, fail the uri comparison.
    const std::string uri = file_uri(ws.root(), path).value();
    std::string text;
    for (auto& body : log()) {
      if (!body.contains("method") || body["params"]["textDocument"]["uri"] != uri) continue;
      if (body["method"] == "textDocument/didOpen")
        text = body["params"]["textDocument"]["text"].get<std::string>();
      if (body["method"] == "textDocument/didChange")
        text = testing::apply_content_changes(text, body["params"]["contentChanges"]);
    }
    return text;
  }
  // A path that is not open gives an empty string, the same as an empty buffer.
  std::string buffer(const std::string& path) {
    for (const auto& document : *state()->open_documents.read()) {
      if (document.path == path) return document.text;
    }
    return {};
  }
  // The editor's edit: bytes [start, end) of the buffer replaced by `text`.
  void edit(const std::string& path, std::size_t start, std::size_t end, const std::string& text) {
    // The offsets count bytes of the text before the edit, and `start` may not lie past its end or
    // `replace` throws. The full new text and the edit are passed together and have to describe
    // the same change.
    std::string after = buffer(path);
    after.replace(start, end - start, text);
    sync_active_document(state(), path, after, BufferEdit{start, end, text});
  }
  std::uint64_t revision() { return state()->ui_revision.load(); }
  // Take `before` ahead of the action that should raise the revision; taken afterwards, it may
  // already include the change and the wait would run to its bound.
  bool wait_revision_after(std::uint64_t before) {
    return eventually([&] { return revision() > before; });
  }
  std::string status() { return *state()->status_text.read(); }
  std::string lsp_status() { return *state()->lsp_status.read(); }

  // Members are destroyed in reverse order: the state goes first, while the environment and both
  // directories it uses still exist, and the workspace goes last. Keep `fixture` at the end.
  test::TempWorkspace ws{"vy-lsp-ws"};
  test::TempWorkspace files{"vy-lsp-files"};
  test::ScopedEnv env;
  testing::StateFixture fixture;
};

// The server sends requests 100 to 107 as soon as it is initialized. The test waits for the answer
// to 107 alone and then reads the others, so it counts on the earlier answers being logged by
// then.
TEST_F(FakeRustServerTest, ServerRequestsAreAnswered) {
  ws.write_file("a.rs", "fn a() {}\n");
  ws.write_file("b.rs", "fn b() {}\n");
  const std::string a = file_uri(ws.root(), "a.rs").value();
  const std::string b = file_uri(ws.root(), "b.rs").value();
  const std::string edit =
      R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"newText":"// x\n"})";
  // The start, character 5, lies after the end, character 1, on the same line. The edit has to be
  // refused, and a.rs keeps only the one line that request 104 put in.
  const std::string bad =
      R"({"range":{"start":{"line":0,"character":5},"end":{"line":0,"character":1}},"newText":"?"})";
  script(R"({"initialized":[
    {"send":{"jsonrpc":"2.0","id":100,"method":"workspace/configuration","params":{"items":[{"section":"a"},{"section":"b"}]}}},
    {"send":{"jsonrpc":"2.0","id":101,"method":"client/registerCapability","params":{"registrations":[{"id":"w","method":"workspace/didChangeWatchedFiles","registerOptions":{"watchers":[{"globPattern":"**/*"}]}}]}}},
    {"send":{"jsonrpc":"2.0","id":102,"method":"workspace/workspaceFolders"}},
    {"send":{"jsonrpc":"2.0","id":103,"method":"workspace/applyEdit"}},
    {"send":{"jsonrpc":"2.0","id":104,"method":"workspace/applyEdit","params":{"edit":{"changes":{")" +
         a + R"(":[)" + edit + R"(],")" + b + R"(":[)" + edit + R"(]}}}}},
    {"send":{"jsonrpc":"2.0","id":105,"method":"workspace/applyEdit","params":{"edit":{"changes":{")" +
         a + R"(":[)" + bad + R"(]}}}}},
    {"send":{"jsonrpc":"2.0","id":106,"method":"window/workDoneProgress/create","params":{"token":"t"}}},
    {"send":{"jsonrpc":"2.0","id":107,"method":"workspace/applyEdit","params":{"edit":5}}}
  ]})");
  const auto before = revision();
  ASSERT_TRUE(lsp_client_for_language(state(), ws.root(), "rust"));
  ASSERT_TRUE(eventually([&] { return answer(107).has_value(); }));
  EXPECT_EQ(answer(100)->dump(), R"({"jsonrpc":"2.0","id":100,"result":[]})");
  EXPECT_EQ(answer(101)->dump(), R"({"jsonrpc":"2.0","id":101,"result":null})");
  // -32601 is JSON-RPC's "method not found". A request the client does not support is still
  // answered under its own id, so the server is not left waiting.
  EXPECT_EQ(
      answer(102)->dump(),
      R"({"jsonrpc":"2.0","id":102,"error":{"code":-32601,"message":"unsupported LSP server request: workspace/workspaceFolders"}})");
  EXPECT_EQ(
      answer(103)->dump(),
      R"({"jsonrpc":"2.0","id":103,"result":{"applied":false,"failureReason":"missing workspace/applyEdit params"}})");
  EXPECT_EQ(answer(104)->dump(),
            R"({"jsonrpc":"2.0","id":104,"result":{"applied":true,"failureReason":null}})");
  EXPECT_EQ(
      answer(105)->dump(),
      R"({"jsonrpc":"2.0","id":105,"result":{"applied":false,"failureReason":"invalid LSP edit range"}})");
  EXPECT_EQ(answer(106)->dump(), R"({"jsonrpc":"2.0","id":106,"result":null})");
  // Only the flag is checked here; the reason, that 5 is no edit, is checked through the status
  // line below.
  EXPECT_EQ((*answer(107))["result"]["applied"], false);
  EXPECT_EQ(ws.read_file("a.rs"), "// x\nfn a() {}\n");
  EXPECT_EQ(ws.read_file("b.rs"), "// x\nfn b() {}\n");
  // The two lines keep different things: the LSP status still shows the success of request 104,
  // while the status line shows the latest outcome, the failure of 107.
  EXPECT_EQ(lsp_status(), "workspace edit applied for rust");
  // The last request's edit could not be read: the status says so rather than the earlier success.
  EXPECT_EQ(status(),
            "Workspace edit from rust failed: invalid type: integer `5`, expected struct "
            "WorkspaceEdit");
  EXPECT_GT(revision(), before);
}

// A server's edit of three files whose last cannot be written: nothing is written, the server is
// told why, and so is the user.
TEST_F(FakeRustServerTest, AnEditThatCannotBeWrittenWholeWritesNothing) {
  for (const char* name : {"a.rs", "b.rs", "c.rs"}) ws.write_file(name, "fn foo() {}\n");
  // c.rs is the last of the three, so writing file by file would already have changed a.rs and
  // b.rs when it failed. The mode does not bind root, so the expected error needs an ordinary
  // user.
  std::filesystem::permissions(ws.path("c.rs"), std::filesystem::perms::owner_read);
  const std::string edit =
      R"([{"range":{"start":{"line":0,"character":3},"end":{"line":0,"character":6}},"newText":"bar"}])";
  std::string changes;
  // The first name opens with a quote and the later ones with a comma and a quote, which gives
  // "uri":[...],"uri":[...] with no comma at either end.
  for (const char* name : {"a.rs", "b.rs", "c.rs"})
    changes += (changes.empty() ? "\"" : ",\"") + file_uri(ws.root(), name).value() + "\":" + edit;
  script(R"({"initialized":[
    {"send":{"jsonrpc":"2.0","id":300,"method":"workspace/applyEdit","params":{"edit":{"changes":{)" +
         changes + R"(}}}}}
  ]})");
  ASSERT_TRUE(lsp_client_for_language(state(), ws.root(), "rust"));
  ASSERT_TRUE(eventually([&] { return answer(300).has_value(); }));
  const std::string why =
      "c.rs cannot be written: Permission denied (os error 13); no file was changed";
  EXPECT_EQ((*answer(300))["result"]["applied"], false);
  EXPECT_EQ((*answer(300))["result"]["failureReason"], why);
  EXPECT_EQ(status(), "Workspace edit from rust failed: " + why);
  for (const char* name : {"a.rs", "b.rs", "c.rs"}) EXPECT_EQ(ws.read_file(name), "fn foo() {}\n");
}

TEST_F(FakeRustServerTest, StartsOnceAndReportsTheSession) {
  // "Rust" here, " rust " below and plain "rust" have to lead to the same session, so case and
  // surrounding blanks must not matter. The status is set to "other" in between as a marker: a
  // second start would overwrite it.
  ASSERT_TRUE(lsp_client_for_language(state(), ws.root(), "Rust"));
  EXPECT_EQ(lsp_status(), "rust session started");
  *state()->lsp_status.write() = "other";
  auto again = lsp_client_for_language(state(), ws.root(), " rust ");
  ASSERT_TRUE(again);
  EXPECT_EQ(lsp_status(), "other");
  EXPECT_EQ(started_processes(), 1U);
  const auto initialize = received("initialize");
  ASSERT_EQ(initialize.size(), 1U);
  EXPECT_EQ(initialize[0]["id"], 1);
  EXPECT_EQ(initialize[0]["params"]["workspaceFolders"][0]["uri"], root_uri(ws.root()).value());

  // With the old session gone, the next use starts another one, and its message follows the locale
  // set at that moment.
  shutdown_lsp_clients(*state());
  state()->provider_settings.write()->locale = "ru-RU";
  ASSERT_TRUE(lsp_client_for_language(state(), ws.root(), "rust"));
  EXPECT_EQ(lsp_status(), "сессия rust запущена");
}

TEST_F(FakeRustServerTest, ConcurrentFirstUsesStartOneProcess) {
  // The 300 ms hold the first start inside initialize long enough for the second thread to ask as
  // well. The second has to wait for that start and share its result instead of spawning a
  // process.
  script(R"({"initialize":[{"sleep_ms":300},{"reply":{"capabilities":{}}}]})");
  // Both results begin as failures, so a thread that assigned nothing would fail the test. They
  // are read only after both joins.
  Result<lsp::LspClient> first = fail("unset");
  Result<lsp::LspClient> second = fail("unset");
  std::thread one([&] { first = lsp_client_for_language(state(), ws.root(), "rust"); });
  std::thread two([&] { second = lsp_client_for_language(state(), ws.root(), "rust"); });
  one.join();
  two.join();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->same_server(*second));
  EXPECT_EQ(started_processes(), 1U);
}

TEST_F(FakeRustServerTest, FailedInitializeThenANewProcess) {
  script(R"({"initialize":[{"reply_error":{"code":-32603,"message":"broken"}}]})");
  // A failed start must leave no entry in the client table, or the second attempt would find the
  // dead session. Two attempts therefore mean two processes, and the LSP status never leaves
  // "idle".
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto client = lsp_client_for_language(state(), ws.root(), "rust");
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().chain_text(), "initialize failed: lsp error -32603: broken");
    EXPECT_TRUE(state()->lsp_clients.lock()->empty());
  }
  EXPECT_EQ(started_processes(), 2U);
  EXPECT_EQ(lsp_status(), "idle");
}

TEST_F(FakeRustServerTest, ExitMidRequestFailsItAndTheNextRequestRestarts) {
  script(R"({"textDocument/hover":[{"exit":0}]})");
  open("src/a.rs", "fn a() {}\n");
  // The server exits on receiving the hover, so no reply will come. The waiting request has to
  // fail when the server's output ends.
  auto hover = lsp_hover(state(), "src/a.rs", 0, 3);
  ASSERT_FALSE(hover);
  EXPECT_EQ(hover.error().message(), "lsp request failed: language server output ended");
  // The ended session leaves the table with its jobs.
  ASSERT_TRUE(eventually([&] { return state()->lsp_clients.lock()->empty(); }));
  // The script contains a parenthesis followed by a quote, in "fn a()", which would end a plain
  // raw string early; hence the x in the delimiter.
  script(R"x({"textDocument/hover":[{"reply":{"contents":"fn a()"}}]})x");
  ASSERT_TRUE(lsp_hover(state(), "src/a.rs", 0, 3));
  EXPECT_EQ(state()->lsp_results.read()->hover, "fn a()");
  EXPECT_EQ(started_processes(), 2U);
  // The new server is sent the document again.
  EXPECT_EQ(received("textDocument/didOpen").size(), 2U);
}

TEST_F(FakeRustServerTest, MuteShutdownDelaysTheSwitchOnlyByTheBound) {
  script(R"({"shutdown":[{"mute":true}]})");
  ASSERT_TRUE(lsp_client_for_language(state(), ws.root(), "rust"));
  // The pid is read first because shutdown empties the table it comes from.
  const pid_t pid = state()->lsp_clients.lock()->at("rust")->process.pid();
  shutdown_lsp_clients(*state(), 200ms);
  EXPECT_TRUE(state()->lsp_clients.lock()->empty());
  EXPECT_EQ(received("shutdown").size(), 1U);
  EXPECT_TRUE(received("exit").empty());  // no "exit" after an unanswered "shutdown"
  // Signal 0 delivers nothing and only asks whether the process exists. A child that has exited
  // but was not waited for still exists, so this also proves it was reaped.
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(FakeRustServerTest, ShutdownIsAnsweredAndLeavesNoProcess) {
  ASSERT_TRUE(lsp_client_for_language(state(), ws.root(), "rust"));
  const pid_t pid = state()->lsp_clients.lock()->at("rust")->process.pid();
  shutdown_lsp_clients(*state());
  EXPECT_TRUE(state()->lsp_clients.lock()->empty());
  EXPECT_EQ(received("shutdown").size(), 1U);
  // A negative pid asks about the whole process group with that id, so a process left behind in
  // the server's group would be noticed too.
  EXPECT_NE(::kill(-pid, 0), 0);
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(FakeRustServerTest, PublishedDiagnosticsBecomeProblems) {
  script(
      R"({"textDocument/didOpen":[{"send":{"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"${uri}","diagnostics":[{"range":{"start":{"line":2,"character":4},"end":{"line":2,"character":5}},"severity":1,"code":"E0425","message":"cannot find value"}]}}}]})");
  const auto before = revision();
  // The path is given with a backslash, but the problem has to carry "src/main.rs", the form the
  // rest of the state uses.
  ASSERT_TRUE(lsp_sync_document(state(), "src\\main.rs", "fn main() { x }\n"));
  ASSERT_TRUE(eventually([&] { return !state()->problems.read()->problems.empty(); }));
  const Problem problem = state()->problems.read()->problems.front();
  EXPECT_EQ(problem, (Problem{"src/main.rs", "lsp:rust", "cannot find value", "E0425", 2, 4,
                              ProblemSeverity::Error}));
  // The revision may rise a moment after the problems are stored, so this waits instead of
  // checking once.
  EXPECT_TRUE(eventually([&] { return revision() > before; }));
}

TEST_F(FakeRustServerTest, DocumentSyncVersionsAndClose) {
  // Traced: "one" opens at version 1, the same text again sends nothing, "two" is version 2 and
  // "three" version 3. The path with backslashes is the same document, and notes.md succeeds
  // without being recorded. After the close, the next sync opens again at version 1.
  ASSERT_TRUE(lsp_sync_document(state(), "src/a.rs", "one"));
  ASSERT_TRUE(lsp_sync_document(state(), "src/a.rs", "one"));
  ASSERT_TRUE(lsp_sync_document(state(), "\\src\\a.rs", "two"));
  ASSERT_TRUE(lsp_sync_document(state(), "src/a.rs", "three"));
  ASSERT_TRUE(lsp_sync_document(state(), "notes.md", "# not sent"));
  EXPECT_EQ(state()->lsp_documents.lock()->size(), 1U);
  lsp_did_close(state(), "src/a.rs");
  ASSERT_TRUE(lsp_sync_document(state(), "src/a.rs", "three"));
  // Closing a document that was never synced sends nothing, which is why exactly one didClose is
  // expected below.
  lsp_did_close(state(), "never/synced.rs");
  // The second didOpen is the last message this test causes, so once it is logged the changes and
  // the close before it are there too.
  ASSERT_TRUE(eventually([&] { return received("textDocument/didOpen").size() == 2; }));

  const std::string uri = file_uri(ws.root(), "src/a.rs").value();
  const auto opens = received("textDocument/didOpen");
  const Json open_params{
      {"textDocument", {{"uri", uri}, {"languageId", "rust"}, {"version", 1}, {"text", "one"}}}};
  EXPECT_EQ(opens[0]["params"].dump(), open_params.dump());
  const auto changes = received("textDocument/didChange");
  ASSERT_EQ(changes.size(), 2U);
  const Json change_params{{"textDocument", {{"uri", uri}, {"version", 2}}},
                           {"contentChanges", Json::array({{{"text", "two"}}})}};
  EXPECT_EQ(changes[0]["params"].dump(), change_params.dump());
  EXPECT_EQ(changes[1]["params"]["textDocument"]["version"], 3);
  const auto closes = received("textDocument/didClose");
  ASSERT_EQ(closes.size(), 1U);
  const Json close_params{{"textDocument", {{"uri", uri}}}};
  EXPECT_EQ(closes[0]["params"].dump(), close_params.dump());
  EXPECT_EQ(opens[1]["params"]["textDocument"]["version"], 1);
}

TEST_F(FakeRustServerTest, ASyncThatComesLateSendsTheBuffersNewestText) {
  // Two syncs of an open file ran in the other order: the edit's first, then the open's with the
  // text the file had when it was opened. The server must end with the buffer's text.
  state()->open_documents.write()->push_back(OpenDocument{"src/a.rs", "two", "one", true});
  ASSERT_TRUE(lsp_sync_document(state(), "src/a.rs", "two"));
  // For an open document the text passed in is not what counts: the buffer says "two", which the
  // server already holds, so this call has nothing to send.
  ASSERT_TRUE(lsp_sync_document(state(), "src/a.rs", "one"));
  EXPECT_EQ(state()->lsp_documents.lock()->at("rust:src/a.rs").revision,
            state()->open_documents.read()->front().revision);
  ASSERT_TRUE(eventually([&] { return received("textDocument/didOpen").size() == 1; }));
  EXPECT_EQ(received("textDocument/didOpen")[0]["params"]["textDocument"]["text"], "two");
  EXPECT_TRUE(received("textDocument/didChange").empty()) << "nothing older went out";
}

TEST_F(FakeRustServerTest, CloseWithoutARunningServerStartsNothing) {
  // The record is planted by hand, as if an earlier server had been sent the file. Closing must
  // drop it without starting a server just to send didClose.
  state()->lsp_documents.lock()->emplace("rust:a.rs", SyncedDocument{"rust", "a.rs", "x", 1});
  lsp_did_close(state(), "a.rs");
  EXPECT_TRUE(state()->lsp_documents.lock()->empty());
  EXPECT_EQ(started_processes(), 0U);
}

TEST_F(FakeRustServerTest, AFileWithoutAServerIsNotAFailureAndAServerThatCannotStartIs) {
  state()->open_documents.write()->push_back(OpenDocument{"app.jsx", "", "", false});
  const auto before = revision();
  sync_active_document(state(), "app.jsx", "let x");
  EXPECT_GT(revision(), before) << "the views redraw the new text at once";
  EXPECT_TRUE(state()->open_documents.read()->front().dirty);
  EXPECT_TRUE(lsp_sync_document(state(), "app.jsx", "let x"));
  EXPECT_EQ(lsp_status(), "idle");
  EXPECT_EQ(status(), "Ready");
  EXPECT_EQ(started_processes(), 0U);

  const std::string missing = (files.root() / "no-such-server").string();
  env.set("OSTREL_LSP_RUST_PROGRAM", missing);
  state()->open_documents.write()->push_back(OpenDocument{"a.rs", "", "", false});
  sync_active_document(state(), "a.rs", "fn a() {}");
  // The sync runs on another thread and writes the LSP status before the status line, so waiting
  // for the status line means both can be checked.
  ASSERT_TRUE(eventually([&] { return status().starts_with("LSP sync failed"); }));
  EXPECT_EQ(lsp_status(), "document sync failed: failed to spawn " + missing);
  EXPECT_EQ(status(), "LSP sync failed for a.rs: failed to spawn " + missing);
  state()->provider_settings.write()->locale = "ru-RU";
  sync_active_document(state(), "a.rs", "fn b() {}");
  // The first failure's English text is still showing, so only the Russian opening proves that the
  // second sync has reported. The cause after the colon stays untranslated.
  ASSERT_TRUE(eventually([&] { return status().starts_with("Не удалось"); }));
  EXPECT_EQ(lsp_status(), "синхронизация документа не удалась: failed to spawn " + missing);
  EXPECT_EQ(status(), "Не удалось синхронизировать LSP для a.rs: failed to spawn " + missing);
}

TEST_F(FakeRustServerTest, AnEditMadeOnceAFailedSyncShowsQueuesASyncOfItsOwn) {
  const std::string missing = (files.root() / "no-such-server").string();
  env.set("OSTREL_LSP_RUST_PROGRAM", missing);
  state()->open_documents.write()->push_back(OpenDocument{"a.rs", "", "", false});
  state()->lsp_scheduled_syncs.lock()->insert("a.rs");  // as the editor's edit queues it
  // The status line is held, so the sync stops where its failure is half shown: in the LSP
  // status, not yet in the status line.
  std::optional<decltype(state()->status_text.write())> status_line(state()->status_text.write());
  std::thread sync([&] { sync_document_task(state(), "a.rs", false); });
  ASSERT_TRUE(eventually([&] { return lsp_status().starts_with("document sync failed"); }));
  // The entry has to be gone before the failure becomes visible. While it is there, a new edit
  // counts as already queued and starts no sync of its own.
  EXPECT_FALSE(state()->lsp_scheduled_syncs.lock()->contains("a.rs"))
      << "an edit from now on would be folded into the sync that failed";
  // The guard must be released before the join: the sync is blocked on this lock, and joining
  // first would wait forever.
  status_line.reset();
  sync.join();
  EXPECT_EQ(status(), "LSP sync failed for a.rs: failed to spawn " + missing);
}

TEST_F(FakeRustServerTest, RequestOperationsReportTheirOutcome) {
  const std::string range =
      R"({"start":{"line":10,"character":4},"end":{"line":10,"character":9}})";
  const std::string other =
      R"({"start":{"line":12,"character":0},"end":{"line":12,"character":1}})";
  const std::string b = file_uri(ws.root(), "src/b.rs").value();
  script(R"({
    "textDocument/hover":[{"reply":{"contents":{"kind":"markdown","value":"first\r\nsecond"}}}],
    "textDocument/definition":[{"reply":[{"targetUri":")" +
         b + R"(","targetRange":)" + range + R"(,"targetSelectionRange":)" + other + R"(}]}],
    "textDocument/references":[{"reply":[{"uri":")" +
         b + R"(","range":)" + range + R"(},{"uri":")" + b + R"(","range":)" + range + R"(}]}],
    "textDocument/rename":[{"reply":null}],
    "textDocument/codeAction":[{"reply":[{"title":"Run it","command":"do.it"},{"title":"Lazy","data":{"k":1}},{"title":"Off","disabled":{"reason":"not here"}}]}],
    "codeAction/resolve":[{"reply_error":{"code":-32601,"message":"no resolve"}}]
  })");
  open("src/a.rs", "fn a() {}\n");
  *state()->editor_cursor.write() = EditorCursor{"src/a.rs", 0, 3};

  auto before = revision();
  request_hover(state());
  ASSERT_TRUE(eventually([&] { return lsp_status().starts_with("hover "); }));
  ASSERT_TRUE(wait_revision_after(before));
  EXPECT_EQ(lsp_status(), "hover src/a.rs:1 ready");
  EXPECT_EQ(status(), "first");

  request_definition(state());
  ASSERT_TRUE(eventually([&] { return !fixture.launcher->file_opens.empty(); }));
  EXPECT_EQ(lsp_status(), "definition src/a.rs:1 -> src/b.rs");
  {
    std::lock_guard lock(fixture.launcher->mutex);
    EXPECT_EQ(fixture.launcher->file_opens[0].path, "src/b.rs");
    EXPECT_EQ(fixture.launcher->file_opens[0].line, 10U);
    EXPECT_EQ(fixture.launcher->file_opens[0].column, 4U);
  }

  before = revision();
  request_references(state());
  ASSERT_TRUE(eventually([&] { return status().starts_with("Found "); }));
  // The reply holds the same location twice and both are counted; duplicates are not merged.
  EXPECT_EQ(status(), "Found 2 references");
  EXPECT_EQ(lsp_status(), "references src/a.rs:1 -> 2");
  EXPECT_EQ(received("textDocument/references")[0]["params"]["context"]["includeDeclaration"],
            true);

  // A blank name is refused before anything is sent, so the status can be checked at once. A name
  // that is not blank goes out exactly as typed, with its spaces, as the request checked below
  // shows.
  request_rename(state(), " \t ");
  EXPECT_EQ(status(), "Rename target cannot be empty");
  // The server answers null: nothing was renamed, and nothing says it was.
  const std::string before_rename = lsp_status();
  request_rename(state(), "  x ");
  ASSERT_TRUE(eventually([&] { return status() == "Nothing to rename at this position"; }));
  EXPECT_EQ(lsp_status(), before_rename);
  EXPECT_EQ(state()->lsp_results.read()->last_action, std::nullopt);
  EXPECT_EQ(received("textDocument/rename")[0]["params"]["newName"], "  x ");

  request_code_actions(state());
  ASSERT_TRUE(eventually([&] { return status() == "Found 3 code actions"; }));
  {
    auto actions = state()->lsp_results.read()->code_actions;
    ASSERT_EQ(actions.size(), 3U);
    // The reply gives this action no kind; having a command makes it "command". A disabled action
    // stays in the list with its reason, so indexes still match the server's order.
    EXPECT_EQ(actions[0].kind, "command");
    EXPECT_EQ(actions[2].disabled_reason, "not here");
  }
  apply_code_action(state(), 0);
  ASSERT_TRUE(eventually([&] { return lsp_status() == "applied code action 1"; }));
  EXPECT_EQ(status(), "Code action executed");
  EXPECT_EQ(received("workspace/executeCommand")[0]["params"].dump(),
            R"({"command":"do.it","arguments":null})");
  // This action has neither an edit nor a command, so the server is asked to resolve it, with its
  // "data" sent back untouched. The refusal to resolve does not fail the action.
  apply_code_action(state(), 1);
  ASSERT_TRUE(eventually([&] { return lsp_status() == "applied code action 2"; }));
  EXPECT_EQ(received("codeAction/resolve")[0]["params"].dump(),
            R"({"title":"Lazy","data":{"k":1}})");
  EXPECT_EQ(state()->lsp_results.read()->last_action, "Lazy");
  // Indexes count from 0, so three actions end at 2 and 3 is the first one out of range. The
  // statuses above count from 1.
  apply_code_action(state(), 3);
  ASSERT_TRUE(eventually([&] { return status().starts_with("Code action failed"); }));
  EXPECT_EQ(status(), "Code action failed: code action index is out of range");
}

// A code action's edit was computed for the buffer as it was when the actions were asked for: a
// key typed since then fails the edit, and neither the file nor the buffer takes it.
TEST_F(FakeRustServerTest, ACodeActionAfterAKeyTypedIntoItsBufferWritesNothing) {
  const std::string a = file_uri(ws.root(), "src/a.rs").value();
  script(
      R"({"textDocument/codeAction":[{"reply":[{"title":"Rename to b","edit":{"changes":{")" + a +
      R"(":[{"range":{"start":{"line":0,"character":3},"end":{"line":0,"character":4}},"newText":"b"}]}}}]}]})");
  ws.write_file("src/a.rs", "fn a() {}\n");
  open("src/a.rs", "fn a() {}\n");
  *state()->editor_cursor.write() = EditorCursor{"src/a.rs", 0, 3};
  request_code_actions(state());
  ASSERT_TRUE(eventually([&] { return status() == "Found 1 code actions"; }));
  // Applied anyway, the stale range would hit the new first line: character 3 of "// typed" is the
  // "t", which would give "// byped" and leave the function's name alone.
  edit("src/a.rs", 0, 0, "// typed\n");
  apply_code_action(state(), 0);
  ASSERT_TRUE(eventually([&] { return status().starts_with("Code action failed"); }));
  EXPECT_EQ(status(),
            "Code action failed: src/a.rs was edited while the edit was prepared; no file was "
            "changed");
  EXPECT_EQ(ws.read_file("src/a.rs"), "fn a() {}\n");
  EXPECT_EQ(buffer("src/a.rs"), "// typed\nfn a() {}\n");
}

TEST_F(FakeRustServerTest, AServerThatTakesRangesIsSentTheEditsAndHoldsTheBuffersText) {
  // A "change" of 2 is the protocol's incremental sync: the server accepts edits as ranges. The
  // other tests announce no such thing.
  script(
      R"({"initialize":[{"reply":{"capabilities":{"textDocumentSync":{"openClose":true,"change":2}}}}]})");
  open("src/main.rs", "fn main() {\r\n    let x = 1;\n}\n");
  // The empty text is ignored because the file is open; the buffer's text is what the didOpen
  // carries.
  ASSERT_TRUE(lsp_sync_document(state(), "src/main.rs", ""));
  // Typing in a burst, without waiting for the syncs: each sends what piled up since the last.
  const std::string typed = "let 😀 = \"я\";\r\n";
  for (std::size_t i = 0; i < typed.size();) {
    // Finds a character's length from its first byte: 0xF0 starts the four-byte emoji, any other
    // byte with the high bit set starts the two-byte letter, and the rest are single bytes. This
    // covers the characters in `typed` only; a three-byte one would be split.
    const std::size_t length = typed[i] == '\xF0' ? 4 : (typed[i] & 0x80) != 0 ? 2 : 1;
    // Byte 17 is just before "let x": "fn main() {" takes 11 bytes, the CR LF 2 and the indent 4.
    // Adding `i` puts each character after the one typed before it.
    edit("src/main.rs", 17 + i, 17 + i, typed.substr(i, length));
    i += length;
  }
  edit("src/main.rs", 11, 13, "");        // a CR LF pair removed
  // With the pair gone, the typed text starts at byte 15 and byte 30 is just past its closing
  // quote. The new CR is therefore followed by ";" and stays a line end of its own.
  edit("src/main.rs", 3, 30, "x() {\r");  // across lines, leaving a lone CR
  edit("src/main.rs", 0, 0, "// 語\n");
  ASSERT_TRUE(eventually([&] { return server_text("src/main.rs") == buffer("src/main.rs"); }))
      << ::testing::PrintToString(server_text("src/main.rs")) << " / "
      << ::testing::PrintToString(buffer("src/main.rs"));
  const auto changes = received("textDocument/didChange");
  ASSERT_FALSE(changes.empty());
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // The didOpen was version 1, so the first change is 2 and each later one adds 1. How many
    // there are depends on how the edits pile up, so only the numbering is checked.
    EXPECT_EQ(changes[i]["params"]["textDocument"]["version"], static_cast<int>(i) + 2);
    for (const auto& change : changes[i]["params"]["contentChanges"])
      EXPECT_TRUE(change.contains("range")) << "no whole text: " << change.dump();
  }
  EXPECT_TRUE(state()->lsp_scheduled_syncs.lock()->empty());

  // An edit of another text than the buffer (the buffer was replaced meanwhile): the editor's
  // text is taken whole, and the server gets it whole.
  sync_active_document(state(), "src/main.rs", "fn other() {}\n", BufferEdit{0, 2, "xx"});
  ASSERT_TRUE(eventually([&] { return server_text("src/main.rs") == "fn other() {}\n"; }));
  EXPECT_EQ(buffer("src/main.rs"), "fn other() {}\n");
  EXPECT_FALSE(
      received("textDocument/didChange").back()["params"]["contentChanges"][0].contains("range"));
}

TEST_F(FakeRustServerTest, AnAppliedEditReachesTheServerBeforeItsAnswer) {
  const std::string a = file_uri(ws.root(), "a.rs").value();
  ws.write_file("a.rs", "fn a() {}\n");
  script(
      R"({"textDocument/didOpen":[
    {"send":{"jsonrpc":"2.0","id":200,"method":"workspace/applyEdit","params":{"edit":{"changes":{")" +
      a +
      R"(":[{"range":{"start":{"line":0,"character":3},"end":{"line":0,"character":4}},"newText":"b"}]}}}}}
  ]})");
  open("a.rs", "fn a() {}\n");
  ASSERT_TRUE(lsp_sync_document(state(), "a.rs", ""));
  ASSERT_TRUE(eventually([&] { return answer(200).has_value(); }));
  EXPECT_EQ(ws.read_file("a.rs"), "fn b() {}\n");
  EXPECT_EQ(buffer("a.rs"), "fn b() {}\n");
  // The server is told of the new text first, so what it computes next sees it.
  std::size_t change_at = 0;
  // Both are places in the log, so comparing them compares the order in which the messages reached
  // the server.
  std::size_t answer_at = 0;
  const auto bodies = log();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (bodies[i].contains("method") && bodies[i]["method"] == "textDocument/didChange")
      change_at = i;
    if (!bodies[i].contains("method") && bodies[i].contains("id") && bodies[i]["id"] == 200)
      answer_at = i;
  }
  // 0 stands for no didChange found; it cannot be a real place, since initialize comes before any
  // document message.
  ASSERT_GT(change_at, 0U);
  EXPECT_LT(change_at, answer_at);
  EXPECT_EQ(server_text("a.rs"), "fn b() {}\n");
}

TEST_F(FakeRustServerTest, NoActiveFileAndFailures) {
  request_hover(state());
  EXPECT_EQ(status(), "No active file");
  state()->provider_settings.write()->locale = "ru-RU";
  request_rename(state(), "x");
  EXPECT_EQ(status(), "Нет активного файла");
  state()->provider_settings.write()->locale = "en";

  // A file of no language: no server takes it, which is no failure of one.
  open("README.md", "");
  auto before = revision();
  const std::string lsp_before = lsp_status();
  request_hover(state());
  // Checked without waiting: the refusal has to be reported before `request_hover` returns, and no
  // process may be started for it.
  EXPECT_EQ(status(), "No language server for README.md");
  EXPECT_EQ(lsp_status(), lsp_before);
  EXPECT_EQ(started_processes(), 0U);

  open("src/a.rs", "");
  script(R"({"textDocument/definition":[{"reply_error":{"code":-32800,"message":"cancelled"}}]})");
  // -32800 is the protocol's code for a cancelled request. It is reported like any other failure,
  // with the server's code and message kept.
  request_definition(state());
  ASSERT_TRUE(eventually([&] { return status().starts_with("Definition failed"); }));
  EXPECT_EQ(status(), "Definition failed: lsp error -32800: cancelled");
  EXPECT_GT(revision(), before);
}

}  // namespace
}  // namespace vy::app
