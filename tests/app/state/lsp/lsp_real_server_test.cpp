// The LSP client against the real servers: pyright and typescript-language-server. The programs
// come from OSTREL_LSP_PYTHON_PROGRAM / OSTREL_LSP_TYPESCRIPT_PROGRAM when set, else from the tool
// folder scripts/bootstrap fills (build/lsp-servers). Each runs behind a recording wrapper, so the
// frames both ways can be checked.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/state/document_ops.h"
#include "app/state/lsp_paths.h"
#include "app/state/lsp_requests.h"
#include "app/state/lsp_session.h"
#include "app/state/lsp_sync.h"
#include "app/state/open_file_jobs.h"
#include "app/state/recording_launcher.h"
#include "core/lsp/memory_source.h"
#include "server_text.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using lsp::Json;

// Polls every 20 ms, because the state is changed by other threads and processes. The check after
// the deadline gives a condition that came true during the last sleep its chance.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = 90s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

std::string server_program(const char* variable, const char* tool) {
  // An empty variable counts as not set here, so the lookup falls back to the tool folder.
  if (const char* set = std::getenv(variable); set != nullptr && *set != '\0') return set;
  return std::string(VY_SOURCE_DIR) + "/build/lsp-servers/node_modules/.bin/" + tool;
}

std::string read_all(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty text, so asking for a recording before the server
  // has started does no harm.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every message of a recorded stream, in order.
std::vector<Json> frames(const std::filesystem::path& path) {
  lsp::testing::MemorySource source(read_all(path));
  lsp::FrameReader reader(source);
  std::vector<Json> out;
  for (;;) {
    auto body = reader.read_body();
    // Reading stops at an error as well as at the end. The recording may still be growing, and a
    // frame that is only partly written is left for a later poll.
    if (!body || !*body) break;
    // Exceptions are turned off, so a body that is not JSON becomes a discarded value in its place
    // in the list. Such a value contains no keys, and the searches below pass over it.
    out.push_back(Json::parse(**body, nullptr, false));
  }
  return out;
}

class RealServerTest : public ::testing::Test {
 protected:
  RealServerTest() { state()->workspace.write()->workspace_root = ws.root(); }

  // Puts a recording wrapper around the language's server program.
  bool use_server(const char* variable, const char* tool, const std::string& name) {
    // The real program has to be looked up before the variable is pointed at the wrapper. A second
    // call for the same variable would wrap the wrapper.
    const std::string real = server_program(variable, tool);
    if (::access(real.c_str(), X_OK) != 0) return false;
    // The first tee records what the client sends and passes it to the server. The second records
    // the server's output and sends it on through descriptor 3, which is a copy of the wrapper's
    // own output made before that output is discarded. The order of the two redirections matters:
    // the other way round, descriptor 3 would point at /dev/null and the client would receive
    // nothing. The paths stand in single quotes, so they must not contain one.
    const auto wrapper = files.write_file(
        name + "-server", "#!/bin/sh\ntee -a '" + files.path(name + ".in").string() + "' | '" +
                              real + "' \"$@\" | tee -a '" + files.path(name + ".out").string() +
                              "' /dev/fd/3 3>&1 >/dev/null\n");
    ::chmod(wrapper.c_str(), 0755);
    env.set(variable, wrapper.string());
    return true;
  }
  std::vector<Json> sent(const std::string& name) { return frames(files.path(name + ".in")); }
  // This is all the server's output, so besides replies it holds notifications and requests the
  // server makes itself. Tests tell them apart by the "method" key.
  std::vector<Json> replies(const std::string& name) { return frames(files.path(name + ".out")); }
  std::vector<Json> sent(const std::string& name, const std::string& method) {
    std::vector<Json> out;
    for (auto& frame : sent(name)) {
      // The key is checked first because the client's own replies have no method, and indexing a
      // mutable JSON object by a missing key would add it.
      if (frame.contains("method") && frame["method"] == method) out.push_back(frame);
    }
    return out;
  }

  // The text the server holds for the file: its didOpen's with every didChange applied.
  std::string server_text(const std::string& name, const std::string& path) {
    // Frames are matched by the exact URI string, so it is built with the same helper that the
    // path tests cover. The result is empty if the file was never opened on the server.
    const std::string uri = file_uri(ws.root(), path).value();
    std::string text;
    for (auto& frame : sent(name)) {
      // Replies, and messages that concern no document, are skipped before anything is indexed.
      // What remains is replayed in the order sent, which matters because a change is relative to
      // the text left by the one before.
      if (!frame.contains("method") || !frame.contains("params") ||
          !frame["params"].contains("textDocument") ||
          frame["params"]["textDocument"]["uri"] != uri)
        continue;
      if (frame["method"] == "textDocument/didOpen")
        text = frame["params"]["textDocument"]["text"].get<std::string>();
      if (frame["method"] == "textDocument/didChange")
        text = testing::apply_content_changes(text, frame["params"]["contentChanges"]);
    }
    return text;
  }

  const std::shared_ptr<AppState>& state() { return fixture.state; }
  // Puts the disk text into the state as an unmodified document. Nothing is sent to a server here:
  // the tests start that with lsp_sync_document.
  void open(const std::string& path) {
    const std::string text = ws.read_file(path);
    state()->open_documents.write()->push_back(OpenDocument{path, text, text, false});
  }
  void activate(const std::string& path, std::uint32_t line, std::uint32_t column) {
    *state()->active_file.write() = path;
    *state()->editor_cursor.write() = EditorCursor{path, line, column};
  }
  std::string lsp_status() { return *state()->lsp_status.read(); }
  std::string status() { return *state()->status_text.read(); }
  // Runs a request operation and waits for its result job's lsp_status text.
  bool run(const std::function<void()>& operation, const std::string& prefix) {
    *state()->lsp_status.write() = "";
    operation();
    // The status was emptied before the operation, so a text with this prefix cannot be left over
    // from an earlier request. An operation that ends with another text runs into the time limit
    // and returns false.
    return eventually([&] { return lsp_status().starts_with(prefix); });
  }
  // Returns a copy of the first match, which stays usable after the lock on the problem list is
  // released.
  std::optional<Problem> problem(std::string_view source, std::string_view code) {
    auto problems = state()->problems.read();
    for (const auto& p : problems->problems) {
      if (p.source == source && p.code == code) return p;
    }
    return std::nullopt;
  }
  // An empty result means either an empty document or one that is not open.
  std::string buffer(const std::string& path) {
    for (const auto& document : *state()->open_documents.read()) {
      if (document.path == path) return document.text;
    }
    return {};
  }

  // Types the text at the byte offset one character at a time, as the editor hands each keystroke
  // to the state, without waiting for the syncs.
  void type(const std::string& path, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      // The lead byte of a UTF-8 sequence tells its length: below 0x80 it is one byte, and the
      // 0xF0 that starts an emoji gives four. The text must be valid UTF-8, since a character cut
      // in half would be sent as an edit of its own.
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      std::string after = buffer(path);
      after.insert(at, text, i, length);
      // The edit range is empty, from "at" to "at", which makes it a pure insertion. The buffer is
      // read afresh for the next character, so that character builds on this one.
      sync_active_document(state(), path, after, BufferEdit{at, at, text.substr(i, length)});
      at += length;
      i += length;
    }
  }
  bool use_typescript() {
    return use_server("OSTREL_LSP_TYPESCRIPT_PROGRAM", "typescript-language-server", "typescript");
  }

  // Members are destroyed in reverse order, so the state goes first, while the variables and both
  // folders that its servers use still exist.
  test::TempWorkspace ws{"vy-lsp-real"};
  test::TempWorkspace files{"vy-lsp-record"};
  test::ScopedEnv env;
  testing::StateFixture fixture;
};

// Follows one file through open, two edits, a diagnostic, a hover and a rename, and compares the
// recorded frames with what the state shows.
TEST_F(RealServerTest, Pyright) {
  if (!use_server("OSTREL_LSP_PYTHON_PROGRAM", "pyright-langserver", "python"))
    GTEST_SKIP() << "pyright-langserver is not installed (scripts/bootstrap installs it)";
  ws.write_file("main.py",
                "def add(a: int, b: int) -> int:\n    return a + b\n\n\nprint(add(1, 2))\n");
  open("main.py");
  const std::string v1 = ws.read_file("main.py");
  ASSERT_TRUE(lsp_sync_document(state(), "main.py", v1));
  EXPECT_EQ(lsp_status(), "python session started");
  // Each edit reaches the buffer first, as the editor's do; pyright takes them as ranges.
  sync_active_document(state(), "main.py", v1 + "\n", BufferEdit{v1.size(), v1.size(), "\n"});
  // The document is open, so its buffer is what gets synced and the empty text passed here is not
  // used. The comparison of the server's text with v3 below depends on that.
  ASSERT_TRUE(lsp_sync_document(state(), "main.py", ""));
  const std::string v3 = v1 + "count: int = \"text\"\n";
  sync_active_document(state(), "main.py", v3,
                       BufferEdit{v1.size(), v1.size() + 1, "count: int = \"text\"\n"});
  ASSERT_TRUE(lsp_sync_document(state(), "main.py", ""));

  // The recording is written by another process and can lag behind the sync calls, so the frames
  // are waited for before they are examined.
  ASSERT_TRUE(eventually([&] { return sent("python", "textDocument/didChange").size() == 2; }));
  const auto initialize = sent("python").front();
  EXPECT_EQ(initialize["method"], "initialize");
  EXPECT_EQ(initialize["id"], 1);
  EXPECT_EQ(initialize["params"].dump(),
            lsp::initialize_params(root_uri(ws.root()).value()).dump());
  const auto opens = sent("python", "textDocument/didOpen");
  ASSERT_EQ(opens.size(), 1U);
  EXPECT_EQ(opens[0]["params"]["textDocument"]["version"], 1);
  EXPECT_EQ(opens[0]["params"]["textDocument"]["languageId"], "python");
  const auto changes = sent("python", "textDocument/didChange");
  ASSERT_EQ(changes.size(), 2U);
  // The open carries version 1 and the changes count up from there.
  EXPECT_EQ(changes[0]["params"]["textDocument"]["version"], 2);
  EXPECT_EQ(changes[1]["params"]["textDocument"]["version"], 3);
  EXPECT_EQ(changes[1]["params"]["contentChanges"][0].dump(),
            R"({"range":{"start":{"line":5,"character":0},"end":{"line":6,"character":0}},)"
            R"("text":"count: int = \"text\"\n"})");
  EXPECT_EQ(server_text("python", "main.py"), v3);

  ASSERT_TRUE(
      eventually([&] { return problem("lsp:python", "reportAssignmentType").has_value(); }));
  EXPECT_EQ(problem("lsp:python", "reportAssignmentType")->file_path, "main.py");
  EXPECT_EQ(problem("lsp:python", "reportAssignmentType")->line, 5U);

  // Column 7 of "print(add(1, 2))" is the first "d" of "add". The rename below starts at column 4
  // of the first line, where the name is declared.
  activate("main.py", 4, 7);
  ASSERT_TRUE(run([&] { request_hover(state()); }, "hover "));
  EXPECT_EQ(lsp_status(), "hover main.py:5 ready");
  EXPECT_TRUE(status().starts_with("(function) def add(")) << status();

  activate("main.py", 0, 4);
  ASSERT_TRUE(run([&] { request_rename(state(), "plus"); }, "rename "));
  EXPECT_EQ(lsp_status(), "rename applied to plus");
  EXPECT_EQ(status(), "Renamed across main.py");
  EXPECT_NE(ws.read_file("main.py").find("def plus(a: int"), std::string::npos);
  EXPECT_NE(ws.read_file("main.py").find("print(plus(1, 2))"), std::string::npos);
  // Looks for the reply form with "documentChanges", so the rename checked above is known to have
  // gone through that form of edit.
  bool document_changes = false;
  for (const auto& reply : replies("python")) {
    if (reply.contains("result") && reply["result"].is_object() &&
        reply["result"].contains("documentChanges"))
      document_changes = true;
  }
  EXPECT_TRUE(document_changes);
}

// Two files, one importing from the other, take the server through diagnostics, hover, definition,
// references, a refactoring and a rename. The later steps work on files the earlier ones have
// changed, so the order cannot be altered freely.
TEST_F(RealServerTest, TypescriptLanguageServer) {
  if (!use_server("OSTREL_LSP_TYPESCRIPT_PROGRAM", "typescript-language-server", "typescript"))
    GTEST_SKIP() << "typescript-language-server is not installed (scripts/bootstrap installs it)";
  ws.write_file("a.ts",
                "export function greet(name: string, greeting: string): string {\n"
                "  return greeting + name;\n}\n");
  ws.write_file("b.ts",
                "import { greet } from \"./a\";\n"
                "const n: number = greet(\"x\", \"y\");\n");
  open("a.ts");
  open("b.ts");

  // Diagnostics are published because the client asks for them.
  ASSERT_TRUE(lsp_sync_document(state(), "a.ts", buffer("a.ts")));
  ASSERT_TRUE(lsp_sync_document(state(), "b.ts", buffer("b.ts")));
  ASSERT_TRUE(eventually([&] { return problem("lsp:typescript", "2322").has_value(); }));
  EXPECT_EQ(problem("lsp:typescript", "2322")->file_path, "b.ts");

  // In "const n: number = greet(" the name begins at column 18, so 19 is inside it.
  activate("b.ts", 1, 19);
  ASSERT_TRUE(run([&] { request_hover(state()); }, "hover "));
  const auto hover = state()->lsp_results.read()->hover.value_or("");
  EXPECT_TRUE(hover.starts_with("\n```typescript\n")) << hover;
  EXPECT_NE(hover.find("greet(name: string, greeting: string): string"), std::string::npos)
      << hover;
  EXPECT_EQ(status(), "");  // the first line of a text that starts with a line feed

  ASSERT_TRUE(run([&] { request_definition(state()); }, "definition"));
  EXPECT_EQ(lsp_status(), "definition b.ts:2 -> a.ts");
  // The status is written just before the target's open starts.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lock(fixture.launcher->mutex);
    return !fixture.launcher->file_opens.empty();
  }));
  {
    std::lock_guard lock(fixture.launcher->mutex);
    ASSERT_EQ(fixture.launcher->file_opens.size(), 1U);
    EXPECT_EQ(fixture.launcher->file_opens[0].path, "a.ts");
    EXPECT_EQ(fixture.launcher->file_opens[0].line, 0U);
    // "export function " is 16 characters long, so the target is the start of the name. The
    // launcher records the open without running it, which is why the job can be inspected here.
    EXPECT_EQ(fixture.launcher->file_opens[0].column, 16U);
    // The server's column counts UTF-16 units: the open converts it on the opened line and only
    // then moves the cursor.
    EXPECT_TRUE(fixture.launcher->file_opens[0].utf16_column);
  }

  activate("b.ts", 1, 19);
  ASSERT_TRUE(run([&] { request_references(state()); }, "references"));
  EXPECT_EQ(status(), "Found 3 references");
  const auto references = state()->lsp_results.read()->references;
  // The three are the declaration in a.ts and the import and the call in b.ts, which is why
  // exactly one of them is in a.ts.
  ASSERT_EQ(references.size(), 3U);
  EXPECT_EQ(std::count_if(references.begin(), references.end(),
                          [](const LspTarget& target) { return target.path == "a.ts"; }),
            1);

  // A refactoring that the server applies through workspace/applyEdit.
  activate("a.ts", 0, 17);
  ASSERT_TRUE(run([&] { request_code_actions(state()); }, "code-actions"));
  std::optional<std::size_t> convert;
  {
    // An action is applied by its index in this list, so the wanted one is found by title first.
    // The list is copied, and the lock is not held while the action runs.
    const auto actions = state()->lsp_results.read()->code_actions;
    for (std::size_t i = 0; i < actions.size(); ++i) {
      if (actions[i].title == "Convert parameters to destructured object") convert = i;
    }
  }
  ASSERT_TRUE(convert) << status();
  ASSERT_TRUE(run([&] { apply_code_action(state(), *convert); }, "applied code action"));
  // The edit comes back as a separate request from the server, so the file is polled instead of
  // being read once.
  EXPECT_TRUE(eventually([&] {
    return ws.read_file("b.ts").find("greet({ name: \"x\", greeting: \"y\" })") !=
           std::string::npos;
  })) << ws.read_file("b.ts");
  EXPECT_NE(ws.read_file("a.ts").find("{ name, greeting }"), std::string::npos)
      << ws.read_file("a.ts");
  // The edit must reach the open buffers and the disk alike. If they differed, the rename that
  // follows would start from two versions of the text.
  EXPECT_EQ(buffer("a.ts"), ws.read_file("a.ts"));
  EXPECT_EQ(buffer("b.ts"), ws.read_file("b.ts"));
  bool apply_edit = false;
  for (const auto& frame : replies("typescript")) {
    if (frame.contains("method") && frame["method"] == "workspace/applyEdit") apply_edit = true;
  }
  EXPECT_TRUE(apply_edit);

  activate("a.ts", 0, 17);
  ASSERT_TRUE(run([&] { request_rename(state(), "hello"); }, "rename "));
  EXPECT_EQ(lsp_status(), "rename applied to hello");
  // The order in which the server lists the changed files is not fixed, so both are accepted.
  const std::string renamed = status();
  EXPECT_TRUE(renamed == "Renamed across a.ts, b.ts" || renamed == "Renamed across b.ts, a.ts")
      << renamed;
  EXPECT_NE(ws.read_file("a.ts").find("export function hello("), std::string::npos);
  EXPECT_NE(ws.read_file("b.ts").find("import { hello } from"), std::string::npos);
}

TEST_F(RealServerTest, AProblemAfterEmojiOpensAtItsCharacter) {
  if (!use_typescript())
    GTEST_SKIP() << "typescript-language-server is not installed (scripts/bootstrap installs it)";
  // Up to and including the semicolon the line is 24 bytes: 14 before the emoji, 8 for the two of
  // them, then the quote and the semicolon. Typing starts at that offset, just before the line
  // feed.
  ws.write_file("face.ts", "const face = \"😀😀\";\n");
  open("face.ts");
  ASSERT_TRUE(lsp_sync_document(state(), "face.ts", ""));
  // Typed after the emoji: the server places the keystrokes by UTF-16 characters.
  type("face.ts", 24, " const n: number = \"x\";");
  ASSERT_TRUE(eventually([&] { return problem("lsp:typescript", "2322").has_value(); }));
  const Problem found = *problem("lsp:typescript", "2322");
  // If a single keystroke had been placed by bytes or by characters instead of UTF-16 units, the
  // server's text would differ from the buffer here.
  EXPECT_EQ(server_text("typescript", "face.ts"), buffer("face.ts"));
  // "n" is the 26th character of its line and its 28th UTF-16 unit.
  EXPECT_EQ(found.line, 0U);
  EXPECT_EQ(found.column, 25U);

  // The problem row opens the file at the problem, as the execution panel does.
  open_file_at(state(), found.file_path, found.line, found.column);
  // The launcher has only recorded the open, so the test runs the job itself. The job is copied
  // out so that the launcher's mutex is free again by then.
  OpenFileJob job;
  {
    std::lock_guard lock(fixture.launcher->mutex);
    ASSERT_EQ(fixture.launcher->file_opens.size(), 1U);
    job = fixture.launcher->file_opens[0];
  }
  open_file_task(state(), job);
  const auto cursor = *state()->editor_cursor.read();
  ASSERT_TRUE(cursor);
  EXPECT_EQ(*cursor, (EditorCursor{"face.ts", 0, 25}));
}

TEST_F(RealServerTest, AfterARenameTheServerHoldsTheRenamedFiles) {
  if (!use_typescript())
    GTEST_SKIP() << "typescript-language-server is not installed (scripts/bootstrap installs it)";
  ws.write_file("greet.ts", "export function greet(name: string): string {\n  return name;\n}\n");
  ws.write_file("main.ts", "import { greet } from \"./greet\";\nconsole.log(greet(\"a\"));\n");
  ws.write_file("tsconfig.json", "{}\n");  // one project holds both files
  open("greet.ts");
  open("main.ts");
  ASSERT_TRUE(lsp_sync_document(state(), "greet.ts", ""));
  ASSERT_TRUE(lsp_sync_document(state(), "main.ts", ""));
  // The server has read both once it published for both.
  ASSERT_TRUE(eventually([&] {
    auto table = state()->lsp_diagnostics.lock();
    return table->contains("typescript:greet.ts") && table->contains("typescript:main.ts");
  }));

  // At the declaration, so both files change.
  activate("greet.ts", 0, 17);
  ASSERT_TRUE(run([&] { request_rename(state(), "salutation"); }, "rename "));
  ASSERT_EQ(lsp_status(), "rename applied to salutation") << status();
  // The rename started in greet.ts, but main.ts imports the name, so both buffers have to change.
  EXPECT_NE(buffer("greet.ts").find("function salutation("), std::string::npos);
  EXPECT_NE(buffer("main.ts").find("salutation"), std::string::npos) << buffer("main.ts");
  EXPECT_EQ(buffer("main.ts"), ws.read_file("main.ts"));

  // Typing in one of them later (its sync is sent) finds no mismatch between the two, and the new
  // error is seen.
  type("main.ts", buffer("main.ts").size(), "const z: number = \"s\";\n");
  ASSERT_TRUE(eventually([&] { return problem("lsp:typescript", "2322").has_value(); }));
  // This is checked after the new error has arrived. Before that, the absence of these codes could
  // just mean that the server had not published yet.
  for (const char* code : {"2305", "2724", "2304"})
    EXPECT_FALSE(problem("lsp:typescript", code)) << problem("lsp:typescript", code)->message;
  EXPECT_EQ(server_text("typescript", "greet.ts"), buffer("greet.ts"));
  EXPECT_EQ(server_text("typescript", "main.ts"), buffer("main.ts"));
}

// `foo` exported from a.ts and imported by b.ts and c.ts, c.ts read-only: the rename writes none
// of them, and the status names c.ts and why, in both languages.
TEST_F(RealServerTest, ARenameThatCannotWriteOneFileWritesNone) {
  if (!use_typescript())
    GTEST_SKIP() << "typescript-language-server is not installed (scripts/bootstrap installs it)";
  const std::string a = "export const foo = 1;\n";
  const std::string b = "import { foo } from \"./a\";\nconsole.log(foo);\n";
  const std::string c = "import { foo } from \"./a\";\nexport const twice = foo * 2;\n";
  ws.write_file("a.ts", a);
  ws.write_file("b.ts", b);
  ws.write_file("c.ts", c);
  ws.write_file("tsconfig.json", "{}\n");
  // Write permission is taken away after the file has been created, and before the server or the
  // state opens it.
  std::filesystem::permissions(ws.path("c.ts"), std::filesystem::perms::owner_read);
  for (const char* path : {"a.ts", "b.ts", "c.ts"}) {
    open(path);
    ASSERT_TRUE(lsp_sync_document(state(), path, ""));
  }
  ASSERT_TRUE(eventually([&] {
    auto table = state()->lsp_diagnostics.lock();
    return table->contains("typescript:b.ts") && table->contains("typescript:c.ts");
  }));
  // A copy of all buffers from before the rename. The comparison at the end of each round shows
  // that the open documents were left alone as well as the files.
  const std::vector<OpenDocument> buffers = *state()->open_documents.read();
  // The second round can repeat the same rename because the first one changed nothing: "foo" still
  // stands at columns 13 to 15 of a.ts.
  for (const bool russian : {false, true}) {
    SCOPED_TRACE(russian ? "ru" : "en");
    state()->provider_settings.write()->locale = russian ? "ru-RU" : "en";
    activate("a.ts", 0, 14);
    ASSERT_TRUE(
        run([&] { request_rename(state(), "bar"); }, russian ? "rename завер" : "rename failed"))
        << lsp_status();
    EXPECT_EQ(status(), russian
                            ? "Rename завершился с ошибкой: c.ts не удаётся записать: Permission "
                              "denied (os error 13); ни один файл не изменён"
                            : "Rename failed: c.ts cannot be written: Permission denied (os "
                              "error 13); no file was changed");
    EXPECT_EQ(ws.read_file("a.ts"), a);
    EXPECT_EQ(ws.read_file("b.ts"), b);
    EXPECT_EQ(ws.read_file("c.ts"), c);
    EXPECT_EQ(*state()->open_documents.read(), buffers);
  }
}

TEST_F(RealServerTest, AnAppliedCodeActionClearsItsProblemAtOnce) {
  if (!use_typescript())
    GTEST_SKIP() << "typescript-language-server is not installed (scripts/bootstrap installs it)";
  ws.write_file("greeter.ts", "export class Greeter {}\nexport const g = new Greter();\n");
  open("greeter.ts");
  ASSERT_TRUE(lsp_sync_document(state(), "greeter.ts", ""));
  ASSERT_TRUE(eventually([&] { return problem("lsp:typescript", "2552").has_value(); }));
  const Problem typo = *problem("lsp:typescript", "2552");

  // The problem's own position serves as the cursor, so the actions requested are those for the
  // misspelled name.
  activate("greeter.ts", typo.line, typo.column);
  ASSERT_TRUE(run([&] { request_code_actions(state()); }, "code-actions"));
  std::optional<std::size_t> fix;
  {
    const auto actions = state()->lsp_results.read()->code_actions;
    for (std::size_t i = 0; i < actions.size(); ++i) {
      // Only the start of the title is compared, so anything the server adds after it does not
      // matter.
      if (actions[i].title.starts_with("Change spelling to 'Greeter'")) fix = i;
    }
  }
  ASSERT_TRUE(fix) << status();
  ASSERT_TRUE(run([&] { apply_code_action(state(), *fix); }, "applied code action"));
  // Read without waiting: by the time the status says the action is applied, the corrected text
  // must be on disk.
  EXPECT_NE(ws.read_file("greeter.ts").find("new Greeter()"), std::string::npos);
  // The server was sent the fixed text, so it publishes the file again without the problem.
  EXPECT_TRUE(eventually([&] { return !problem("lsp:typescript", "2552"); }, 30s));
}

TEST_F(RealServerTest, ARenameTheServerAnswersWithNullChangesNothingAndSaysSo) {
  if (!use_typescript())
    GTEST_SKIP() << "typescript-language-server is not installed (scripts/bootstrap installs it)";
  const std::string text = "// says hi\nexport function greet(): string {\n  return \"hi\";\n}\n";
  ws.write_file("a.ts", text);
  open("a.ts");
  ASSERT_TRUE(lsp_sync_document(state(), "a.ts", buffer("a.ts")));
  // Kept for comparison, because a rename with nothing to do must leave the LSP status as it was.
  // For the same reason the loop cannot use run(), which clears that status and waits for a new
  // one, and polls the status text instead.
  const std::string started = lsp_status();
  for (const bool russian : {false, true}) {
    state()->provider_settings.write()->locale = russian ? "ru-RU" : "en";
    set_status(*state(), "");
    activate("a.ts", 0, 5);  // inside the comment: nothing there can be renamed
    request_rename(state(), "hello");
    const std::string said =
        russian ? "Здесь нечего переименовывать" : "Nothing to rename at this position";
    ASSERT_TRUE(eventually([&] { return status() == said; })) << status();
    EXPECT_EQ(lsp_status(), started);
    EXPECT_EQ(state()->lsp_results.read()->last_action, std::nullopt);
    EXPECT_EQ(ws.read_file("a.ts"), text);
    EXPECT_EQ(buffer("a.ts"), text);
  }
  // The server did answer the request, with null.
  const auto renames = sent("typescript", "textDocument/rename");
  // One request for each language of the loop, so the second round did ask the server again.
  ASSERT_EQ(renames.size(), 2U);
  for (const auto& rename : renames) {
    bool answered_null = false;
    for (const auto& reply : replies("typescript")) {
      // The reply is matched by id. Frames with a method are left out because the server numbers
      // its own requests, and one of those could carry the same id.
      if (!reply.contains("method") && reply.contains("id") && reply["id"] == rename["id"])
        answered_null = reply.contains("result") && reply["result"].is_null();
    }
    EXPECT_TRUE(answered_null) << rename.dump();
  }
}

TEST_F(RealServerTest, JavascriptHasNoServerAndShutdownEndsBothServers) {
  if (!use_server("OSTREL_LSP_PYTHON_PROGRAM", "pyright-langserver", "python") ||
      !use_server("OSTREL_LSP_TYPESCRIPT_PROGRAM", "typescript-language-server", "typescript"))
    GTEST_SKIP() << "the language servers are not installed (scripts/bootstrap installs them)";
  ws.write_file("app.js", "const x = 1;\n");
  ws.write_file("main.py", "x = 1\n");
  ws.write_file("a.ts", "export const x = 1;\n");
  open("app.js");
  activate("app.js", 0, 6);
  // No server takes the file: every request says so at once and the LSP state stays idle.
  *state()->lsp_status.write() = "idle";
  // The last entry asks for action 0 although no actions were ever listed. The missing server has
  // to be noticed before the index is looked at, since the same message is expected.
  const std::vector<std::function<void()>> requests = {
      [&] { request_hover(state()); },        [&] { request_definition(state()); },
      [&] { request_references(state()); },   [&] { request_rename(state(), "y"); },
      [&] { request_code_actions(state()); }, [&] { apply_code_action(state(), 0); }};
  for (const bool russian : {false, true}) {
    state()->provider_settings.write()->locale = russian ? "ru-RU" : "en";
    for (const auto& request : requests) {
      set_status(*state(), "");
      request();
      // There is no waiting here: the message must be set before the call returns.
      EXPECT_EQ(status(), russian ? "Нет языкового сервера для javascript"
                                  : "No language server for javascript");
      EXPECT_EQ(lsp_status(), "idle");
    }
  }
  state()->provider_settings.write()->locale = "en";
  // The refused requests must not have left a session behind either.
  EXPECT_TRUE(state()->lsp_clients.lock()->empty());

  // These two files are not among the open documents, so their text is passed in. The calls start
  // one server for each language.
  ASSERT_TRUE(lsp_sync_document(state(), "main.py", "x = 1\n"));
  ASSERT_TRUE(lsp_sync_document(state(), "a.ts", "export const x = 1;\n"));
  // The process ids are collected now because shutdown empties the client table. They are used
  // below as process group ids: kill with a negative id and signal 0 sends nothing and fails once
  // no process of the group is left.
  std::vector<pid_t> groups;
  for (const auto& [language, session] : *state()->lsp_clients.lock())
    groups.push_back(session->process.pid());
  ASSERT_EQ(groups.size(), 2U);
  // pyright answers "shutdown" once its first analysis is done, which it reports by publishing.
  ASSERT_TRUE(
      eventually([&] { return state()->lsp_diagnostics.lock()->contains("python:main.py"); }));

  shutdown_lsp_clients(*state());
  EXPECT_TRUE(state()->lsp_clients.lock()->empty());
  for (const std::string name : {"python", "typescript"}) {
    SCOPED_TRACE(name);
    // Each server must have been asked to shut down exactly once and must have replied, which
    // shows an orderly end and not just a killed process. The reply counts if it has a result,
    // even a null one.
    const auto shutdown = sent(name, "shutdown");
    ASSERT_EQ(shutdown.size(), 1U);
    bool answered = false;
    for (const auto& reply : replies(name)) {
      if (!reply.contains("method") && reply.contains("id") && reply["id"] == shutdown[0]["id"] &&
          reply.contains("result"))
        answered = true;
    }
    EXPECT_TRUE(answered);
  }
  // Killed processes of the group are reaped by whoever inherits them; wait for that.
  for (pid_t group : groups)
    EXPECT_TRUE(eventually([&] { return ::kill(-group, 0) != 0; }, 10s)) << "group " << group;
}

}  // namespace
}  // namespace vy::app
