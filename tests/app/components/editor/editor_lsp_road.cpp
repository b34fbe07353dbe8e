// The editor over the real jobs and the real language servers (scripts/bootstrap installs them
// into build/lsp-servers), driven through its own controls: the hover card, definition opening
// the other file with the caret on the target, the references rows, a code action applied, a
// rename across two files, a hover just after emoji on the same line, and typing after emoji
// with the problem it makes opened at its character.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/editor/editor_view.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/document_ops.h"
#include "app/state/workspace_jobs/live_state.h"
#include "app/state/workspace_ops.h"
#include "support/test_dirs.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;

std::string tool(const char* name) {
  return std::string(VY_SOURCE_DIR) + "/build/lsp-servers/node_modules/.bin/" + name;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const std::string kA =
    "export function greet(name: string): string {\n  return \"hi \" + name;\n}\n";
const std::string kB =
    "import { greet } from \"./a\";\n"
    "const s: string = greet(\"x\");\n"
    "const label = \"😀😀😀\" + greet(\"z\");\n"
    "console.log(s, label);\n";
const std::string kC = "export const value: string = greet(\"y\");\n";

class EditorLsp : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* server : {"typescript-language-server", "pyright-langserver"}) {
      if (::access(tool(server).c_str(), X_OK) != 0) {
        GTEST_SKIP() << server << " is not installed (scripts/bootstrap installs it)";
      }
    }
    live.env.set("OSTREL_LSP_TYPESCRIPT_PROGRAM", tool("typescript-language-server"));
    live.env.set("OSTREL_LSP_PYTHON_PROGRAM", tool("pyright-langserver"));
    t.app().set_asset_source(make_embedded_asset_source());
    ASSERT_TRUE(bind_text_input_keys(t.app()));
    ASSERT_TRUE(bind_code_input_keys(t.app()));
  }
  void TearDown() override { w.reset(); }

  void open_workspace() {
    live.open_and_wait(ws.root());
    w = std::make_unique<ui::TestWindow>(t, ui::Size{1200, 800},
                                         [this](ui::Window& window, ui::App& app) {
                                           view = EditorView::create(window, app, live.state);
                                           return ui::AnyView(view);
                                         });
  }
  bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 90s) {
    return t.run_until(
        [&] {
          w->draw();
          return done();
        },
        limit);
  }
  // Opens the file as the explorer does and waits until the editor shows it.
  void open_file(const std::string& path) {
    open_path(live.state, path);
    ASSERT_TRUE(wait_for([&] { return active() == path && !code().empty(); })) << live.status();
  }
  std::optional<std::string> active() { return *live.state->active_file.read(); }
  const std::string& code() { return view.read(t.app()).code_input.read(t.app()).content(); }
  std::size_t caret() { return view.read(t.app()).code_input.read(t.app()).model().caret(); }
  void press(const std::string& id) {
    w->draw();
    auto found = w->find_by_id(id);
    ASSERT_TRUE(found) << id;
    w->click(found->center());
  }
  // The caret goes to the line and column (scalar values) with the keyboard.
  void place_caret(int line, int column) {
    w->draw();
    auto holder = w->find_by_id("editor-input-holder");
    ASSERT_TRUE(holder);
    w->click(holder->bounds.origin + ui::Point{1, 8});
    w->key("home");
    for (int i = 0; i < line; ++i) w->key("down");
    for (int i = 0; i < column; ++i) w->key("right");
  }
  LspResults results() { return *live.state->lsp_results.read(); }
  bool shows(const std::string& text) {
    w->draw();
    return w->find_by_text(text).has_value();
  }

  testing::LiveState live;
  test::TempWorkspace ws{"vy-editor-lsp"};
  ui::TestApp t;
  ui::Entity<EditorView> view;
  std::unique_ptr<ui::TestWindow> w;
};

TEST_F(EditorLsp, TypeScriptHoverDefinitionReferencesCodeActionAndRename) {
  ws.write_file("a.ts", kA);
  ws.write_file("b.ts", kB);
  ws.write_file("c.ts", kC);
  ws.write_file("tsconfig.json", "{\"compilerOptions\":{\"strict\":true}}\n");
  open_workspace();
  open_file("b.ts");

  // Hover on the call of greet in line 2.
  place_caret(1, 19);
  EXPECT_EQ(*live.state->editor_cursor.read(), (EditorCursor{"b.ts", 1, 19}));
  // The server answers an alias as "import greet" until the project has loaded: ask again.
  bool resolved = false;
  for (int ask = 0; ask < 30 && !resolved; ++ask) {
    live.state->lsp_results.write()->hover.reset();
    press("editor-button:Hover information");
    ASSERT_TRUE(wait_for([&] { return results().hover.has_value(); })) << live.status();
    resolved = results().hover->find("greet(name: string)") != std::string::npos;
    if (!resolved) t.run_until([] { return false; }, 1s);
  }
  ASSERT_TRUE(resolved) << *results().hover;
  EXPECT_TRUE(wait_for([&] { return shows("Hover"); }));

  // Definition: a.ts opens with the caret on the declared name.
  press("editor-button:Go to definition");
  ASSERT_TRUE(wait_for([&] { return active() == "a.ts" && code() == kA; })) << live.status();
  ASSERT_TRUE(wait_for([&] { return caret() == kA.find("greet"); })) << caret();
  EXPECT_EQ(*live.state->editor_cursor.read(), (EditorCursor{"a.ts", 0, 16}));
  EXPECT_TRUE(shows("a.ts | TypeScript | Ln 1, Col 17"));

  // References from the declaration: a row per use, each opening its location.
  press("editor-button:Show references");
  ASSERT_TRUE(wait_for([&] { return results().references.size() >= 3; })) << live.status();
  const std::size_t n = results().references.size();
  EXPECT_TRUE(shows("References (" + std::to_string(n) + ")"));
  std::size_t row = 0;
  for (; row < n; ++row) {
    if (results().references[row].path == "b.ts" && results().references[row].line == 2) break;
  }
  ASSERT_LT(row, n);
  press("editor-reference:" + std::to_string(row));
  ASSERT_TRUE(wait_for([&] { return active() == "b.ts" && code() == kB; })) << live.status();
  // The reference after the three emoji: its UTF-16 column is converted back to scalar values.
  const std::size_t call = kB.find("greet(\"z\")");
  ASSERT_TRUE(wait_for([&] { return caret() == call; })) << caret() << " vs " << call;
  EXPECT_EQ((*live.state->editor_cursor.read())->column, 22u);

  // A hover right there names greet: the column went to the server in UTF-16 units.
  live.state->lsp_results.write()->hover.reset();
  press("editor-button:Hover information");
  ASSERT_TRUE(wait_for([&] { return results().hover.has_value(); })) << live.status();
  EXPECT_NE(results().hover->find("greet(name: string)"), std::string::npos) << *results().hover;

  // A code action: c.ts lacks the import; the quick fix adds it on disk.
  open_file("c.ts");
  ASSERT_TRUE(wait_for([&] {
    auto problems = live.state->problems.read();
    return std::ranges::any_of(problems->problems,
                               [](const Problem& p) { return p.file_path == "c.ts"; });
  })) << live.status();
  place_caret(0, 30);
  press("editor-button:Code actions");
  std::size_t fix = 0;
  ASSERT_TRUE(wait_for([&] {
    const auto actions = results().code_actions;
    for (fix = 0; fix < actions.size(); ++fix) {
      if (actions[fix].title.find("import") != std::string::npos) return true;
    }
    return false;
  })) << live.status();
  EXPECT_TRUE(shows("Code Actions (" + std::to_string(results().code_actions.size()) + ")"));
  press("editor-code-action:" + std::to_string(fix));
  ASSERT_TRUE(wait_for([&] {
    return read_bytes(ws.path("c.ts")).find("from \"./a\"") != std::string::npos;
  })) << live.status();

  // Rename at the declaration through the rename row: both files change, on disk and in the open
  // buffer of b.ts.
  open_file("a.ts");
  place_caret(0, 17);
  press("editor-button:Rename symbol");
  press("editor-rename-box");
  w->type("  salute ");
  w->key("enter");
  EXPECT_FALSE(view.read(t.app()).rename_open);
  ASSERT_TRUE(wait_for([&] {
    return read_bytes(ws.path("a.ts")).find("function salute") != std::string::npos &&
           read_bytes(ws.path("b.ts")).find("salute(\"x\")") != std::string::npos;
  })) << live.status();
  ASSERT_TRUE(wait_for([&] { return code().find("function salute") != std::string::npos; }))
      << code();
  // The open buffer of b.ts takes the edit right after its file does.
  const auto buffer_of_b = [&] {
    for (const OpenDocument& document : *live.state->open_documents.read()) {
      if (document.path == "b.ts") return document.text.str();
    }
    return std::string();
  };
  EXPECT_TRUE(wait_for([&] { return buffer_of_b().find("salute(\"x\")") != std::string::npos; }))
      << buffer_of_b();
}

TEST_F(EditorLsp, TypingAfterEmojiReachesTheServerAndItsProblemOpensAtItsCharacter) {
  ws.write_file("face.ts", "const face = \"😀😀\";\n");
  open_workspace();
  open_file("face.ts");
  // Typed at the end of the line, after the emoji, one keystroke at a time: the server is sent
  // each edit's range in UTF-16 units and must place it right for the error to be where it is.
  place_caret(0, 18);
  w->type(" const n: number = \"x\";");
  ASSERT_EQ(code(), "const face = \"😀😀\"; const n: number = \"x\";\n");
  std::optional<Problem> found;
  ASSERT_TRUE(wait_for([&] {
    for (const Problem& p : live.state->problems.read()->problems) {
      if (p.file_path == "face.ts" && p.code == "2322") found = p;
    }
    return found.has_value();
  })) << live.status();
  // "n" is the line's 26th character (its 28th UTF-16 unit).
  EXPECT_EQ(found->line, 0u);
  EXPECT_EQ(found->column, 25u);

  // The problem row's action: the caret lands on the "n".
  open_file_at(live.state, found->file_path, found->line, found->column);
  const std::size_t n = code().find("n: number");
  ASSERT_TRUE(wait_for([&] { return caret() == n; })) << caret() << " vs " << n;
  EXPECT_EQ(*live.state->editor_cursor.read(), (EditorCursor{"face.ts", 0, 25}));
}

TEST_F(EditorLsp, PythonHoverAndDefinitionInTheOtherFile) {
  ws.write_file("util.py", "def double(value: int) -> int:\n    return value * 2\n");
  ws.write_file("main.py", "from util import double\n\nprint(\"😀\", double(4))\n");
  open_workspace();
  open_file("main.py");
  place_caret(2, 13);
  // Until the server has analysed the files it may answer with the bare name, or nothing: ask
  // again. Each answer ends in the hover's report ("hover <file>:<line> ready", or its failure).
  bool resolved = false;
  std::string answers;
  for (int ask = 0; ask < 30 && !resolved; ++ask) {
    live.state->lsp_results.write()->hover.reset();
    live.state->lsp_status.write()->clear();
    press("editor-button:Hover information");
    ASSERT_TRUE(wait_for([&] { return live.state->lsp_status.read()->starts_with("hover "); }))
        << live.status();
    answers += *live.state->lsp_status.read() + ": " + results().hover.value_or("(none)") + "\n";
    resolved = results().hover && results().hover->find("double(value: int)") != std::string::npos;
    if (!resolved) t.run_until([] { return false; }, 1s);
  }
  ASSERT_TRUE(resolved) << answers;
  ASSERT_TRUE(wait_for([&] { return shows("Hover"); }));
  press("editor-button:Go to definition");
  ASSERT_TRUE(wait_for([&] { return active() == "util.py"; })) << live.status();
  ASSERT_TRUE(wait_for([&] { return caret() == std::string("def ").size(); })) << caret();
}

}  // namespace
}  // namespace vy::app
