// The editor as a user meets it in the workspace window, over the real jobs: a file opened from
// the explorer, typing until the real typescript-language-server reports the error, saving, then
// a two-file proposal from the assistant (a scripted model service on loopback) decided hunk by
// hunk with keys and chips and applied through the assistant panel.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/editor/editor_review_regions.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/components/workspace/workspace_keys.h"
#include "app/components/workspace/workspace_view.h"
#include "app/proposal_diff/line_diff.h"
#include "app/state/workspace_jobs/live_state.h"
#include "core/mcp/tools/stub_programs.h"
#include "support/scripted_model_server.h"
#include "support/test_dirs.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using vy::test::ModelExchange;
using vy::test::ModelTurn;
using vy::test::ModelWire;
using vy::test::ScriptedModelServer;

std::string tool(const char* name) {
  return std::string(VY_SOURCE_DIR) + "/build/lsp-servers/node_modules/.bin/" + name;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Never shows a folder dialog: the road opens its workspace through the state.
class NoFolderPicker final : public FolderPicker {
 public:
  OneShotReceiver<FolderPickAnswer> pick(std::optional<std::string>) override {
    OneShot<FolderPickAnswer> channel;
    channel.sender.send(FolderPickAnswer{FolderPickAnswer::Kind::Cancelled, {}});
    return std::move(channel.receiver);
  }
};

class EditorRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "DEEPSEEK_API_KEY"}) {
      live.env.unset(name);
    }
    t.app().set_asset_source(make_embedded_asset_source());
    ASSERT_TRUE(bind_text_input_keys(t.app()));
    ASSERT_TRUE(bind_code_input_keys(t.app()));
    ASSERT_TRUE(register_review_hunk_keys(t.app()));
    ASSERT_TRUE(register_workspace_keys(t.app()));
  }
  void TearDown() override { w.reset(); }

  bool typescript_installed() {
    if (::access(tool("typescript-language-server").c_str(), X_OK) != 0) return false;
    live.env.set("OSTREL_LSP_TYPESCRIPT_PROGRAM", tool("typescript-language-server"));
    return true;
  }
  void open_window() {
    live.open_and_wait(ws.root());
    w = std::make_unique<ui::TestWindow>(
        t, ui::Size{1440, 900}, [this](ui::Window& window, ui::App& app) {
          WorkspaceOptions options;
          options.folder_picker = std::make_shared<NoFolderPicker>();
          options.refresh_period = 20ms;
          view = WorkspaceView::create(window, app, live.state, options);
          return ui::AnyView(view);
        });
    w->draw();
  }
  bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = 90s) {
    return t.run_until(
        [&] {
          w->draw();
          return done();
        },
        limit);
  }
  const EditorView& editor() { return view.read(t.app()).editor.read(t.app()); }
  const ChatView& chat() { return view.read(t.app()).chat.read(t.app()); }
  std::optional<std::string> active() { return *live.state->active_file.read(); }
  const std::string& code() { return editor().code_input.read(t.app()).content(); }
  std::optional<ui::ElementInfo> find(const std::string& id) {
    w->draw();
    return w->find_by_id(id);
  }
  void press(const std::string& id) {
    auto found = find(id);
    ASSERT_TRUE(found) << id;
    w->click(found->center());
    w->draw();
  }
  // A click on the file's row in the explorer, as the user opens a file: once the indexing card
  // above the rows has gone, and on the row as a frame drawn after that shows it. The card can go
  // between a frame and the check that follows it; the pointer's move onto a row found in that
  // frame draws the rows moved up, and the press then lands below them.
  void open_from_explorer(const std::string& name, const std::string& text) {
    ASSERT_TRUE(wait_for([&] {
      return !live.state->workspace.read()->indexing_visible && w->find_by_text(name).has_value();
    })) << live.status();
    w->draw();
    w->click(w->find_by_text(name)->center());
    ASSERT_TRUE(wait_for([&] { return active() == name && code() == text; })) << live.status();
    w->draw();
  }
  // The text of the topmost code row painted inside the code area's viewport, and its top.
  std::optional<std::pair<std::string, float>> top_code_row() {
    w->draw();
    const auto holder = w->find_by_id("editor-input-holder");
    if (!holder) return std::nullopt;
    const ui::Bounds viewport = editor().code_scroll.bounds();
    std::optional<std::pair<std::string, float>> top;
    for (const ui::Primitive& primitive : w->window().scene().primitives) {
      const auto* row = std::get_if<ui::TextPrim>(&primitive);
      if (row == nullptr || row->origin.x < holder->bounds.left() ||
          row->origin.x >= holder->bounds.right()) {
        continue;
      }
      if (row->origin.y + row->line_height <= viewport.top() ||
          row->origin.y >= viewport.bottom()) {
        continue;
      }
      if (!top || row->origin.y < top->second) {
        top = std::pair{row->line->text().substr(row->start, row->end - row->start), row->origin.y};
      }
    }
    return top;
  }
  // The assistant answers every request with these whole-file edits.
  void serve_edits(ordered_json edits) {
    model = std::make_unique<ScriptedModelServer>(ModelWire::DeepSeek, [edits = std::move(edits)](
                                                                           const ModelExchange&) {
      return ModelTurn::text(ordered_json{{"summary", "tidy the values"}, {"edits", edits}}.dump());
    });
    auto settings = live.state->provider_settings.write();
    settings->kind = ProviderKind::DeepSeek;
    settings->api_key = "sk-test";
    settings->base_url = model->url();
    settings->model = "scripted-model";
  }
  // The press target of hunk `index`'s first row in the review of original → proposed.
  static std::string hunk_row(const std::string& original, const std::string& proposed,
                              std::size_t index) {
    const std::vector<DiffLine> lines = line_diff(original, proposed);
    return "review-line:" + std::to_string(build_hunks(lines).at(index).start);
  }
  std::optional<std::uint64_t> active_hunk() {
    const auto& hunk = editor().active_hunk;
    return hunk ? std::optional(hunk->index) : std::nullopt;
  }

  testing::LiveState live;
  test::TempWorkspace ws{"vy-editor-road"};
  vy::test::StubPrograms docker{std::initializer_list<const char*>{}};
  std::unique_ptr<ScriptedModelServer> model;
  ui::TestApp t;
  ui::Entity<WorkspaceView> view;
  std::unique_ptr<ui::TestWindow> w;
};

TEST_F(EditorRoad, AFileOpenedFromTheExplorerShowsItsFirstLineAtTheTop) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  ws.write_file("notes.txt", text);
  open_window();
  open_from_explorer("notes.txt", text);
  const auto top = top_code_row();
  ASSERT_TRUE(top);
  EXPECT_EQ(top->first, "line 1");
  EXPECT_GE(top->second, editor().code_scroll.bounds().top());
  EXPECT_EQ(editor().code_scroll.offset().y, 0);

  // A second file opened while the first is shown starts at its top as well.
  ws.write_file("more.txt", "first\nsecond\n");
  ASSERT_TRUE(wait_for([&] { return w->find_by_text("more.txt").has_value(); }));
  open_from_explorer("more.txt", "first\nsecond\n");
  ASSERT_TRUE(top_code_row());
  EXPECT_EQ(top_code_row()->first, "first");
}

const std::string kMain =
    "import { scale } from \"./util\";\n"
    "export const first = scale(1);\n"
    "export const keep1 = 1;\n"
    "export const second = scale(2);\n"
    "export const keep2 = 2;\n"
    "export const third = scale(3);\n";
const std::string kUtil = "export function scale(n: number): number {\n  return n * 2;\n}\n";

TEST_F(EditorRoad, TypeSaveReviewAndApplyThroughTheAssistant) {
  if (!typescript_installed()) GTEST_SKIP() << "scripts/bootstrap installs the language servers";
  ws.write_file("main.ts", kMain);
  ws.write_file("util.ts", kUtil);
  ws.write_file("tsconfig.json", "{\"compilerOptions\":{\"strict\":true}}\n");
  open_window();
  open_from_explorer("main.ts", kMain);
  // The server has the document before the edits begin.
  ASSERT_TRUE(wait_for([&] { return live.lsp_documents_count() > 0; })) << live.lsp_status();

  // A click anywhere on a code row (not only over its first characters) focuses the code.
  w->click(find("editor-input-holder")->bounds.origin + ui::Point{200, 10});
  ASSERT_TRUE(editor().code_input.read(t.app()).focus_handle().is_focused(w->window()));
  w->key("home");
  // An error typed at the top reaches the problems list through the server.
  const std::string error_line = "const bad: number = \"x\";";
  w->type(error_line);
  w->key("enter");
  const std::string saved = error_line + "\n" + kMain;
  ASSERT_EQ(code(), saved);
  EXPECT_TRUE(w->find_by_text("●"));
  ASSERT_TRUE(wait_for([&] {
    auto problems = live.state->problems.read();
    return std::ranges::any_of(problems->problems, [](const Problem& p) {
      return p.file_path == "main.ts" && p.message.find("number") != std::string::npos;
    });
  })) << live.status()
      << " / " << live.lsp_status();

  // ctrl-s writes the buffer's exact bytes.
  w->key("ctrl-s");
  ASSERT_TRUE(wait_for([&] { return read_bytes(ws.path("main.ts")) == saved; }));
  ASSERT_TRUE(wait_for([&] { return !w->find_by_text("●").has_value(); }));

  // The assistant proposes three hunks in main.ts and two in util.ts.
  const std::string main_proposed =
      "const bad: number = 1;\n"
      "import { scale } from \"./util\";\n"
      "export const first = scale(1);\n"
      "export const keep1 = 1;\n"
      "export const second = scale(20);\n"
      "export const keep2 = 2;\n"
      "export const third = scale(30);\n";
  const std::string util_proposed =
      "// Scales by three.\nexport function scale(n: number): number {\n  return n * 3;\n}\n";
  serve_edits({{{"path", "main.ts"}, {"contents", main_proposed}},
               {{"path", "util.ts"}, {"contents", util_proposed}}});
  view.read(t.app()).chat.update(t.app(), [](ChatView& v, ui::Context<ChatView>& cx) {
    v.submit_input("change the values", cx);
  });
  ASSERT_TRUE(wait_for([&] { return live.state->review.read()->files.size() == 2; }, 120s))
      << live.status();
  ASSERT_TRUE(wait_for([&] { return !chat().is_busy(); }, 120s));
  press("editor-tab-body:main.ts");
  ASSERT_TRUE(wait_for([&] { return find("editor-review-header").has_value(); }));

  // main.ts by keys after a click on a hunk row: 0 → 1 accepted → 2 rejected; hunk 0 by its chip
  // and the header's buttons, rejected and accepted again.
  press(hunk_row(saved, main_proposed, 0));
  EXPECT_EQ(active_hunk(), 0u);
  ASSERT_TRUE(w->key("alt-j"));
  EXPECT_EQ(active_hunk(), 1u);
  ASSERT_TRUE(w->key("alt-a"));
  EXPECT_EQ(active_hunk(), 2u);
  ASSERT_TRUE(w->key("alt-d"));
  press("hunk-chip:1");
  EXPECT_EQ(active_hunk(), 0u);
  press("editor-button:Reject this hunk. Shortcut: Alt+D");
  press("hunk-chip:1");
  press("editor-button:Accept this hunk. Shortcut: Alt+A");
  {
    const ProposalFile file = live.state->review.read()->files[0];
    ASSERT_EQ(file.path, "main.ts");
    EXPECT_EQ(file.rejected_hunks, (std::set<std::uint64_t>{2}));
    EXPECT_EQ(file.reviewed_hunks, (std::set<std::uint64_t>{0, 1, 2}));
  }

  // util.ts: its first hunk rejected by the chip, the second left pending (it is applied).
  press("review-file:util.ts");
  ASSERT_TRUE(wait_for([&] { return active() == "util.ts" && find("hunk-chip:2"); }));
  press("hunk-chip:1");
  press("editor-button:Reject this hunk. Shortcut: Alt+D");
  EXPECT_EQ(live.state->review.read()->files[1].rejected_hunks, (std::set<std::uint64_t>{0}));

  // Apply through the assistant panel: the files hold exactly the accepted hunks.
  press("editor-text-button:Apply");
  ASSERT_TRUE(wait_for([&] { return live.state->review.read()->files.empty(); }, 120s))
      << live.status();
  ASSERT_TRUE(wait_for([&] { return !chat().is_busy(); }, 120s));
  EXPECT_EQ(read_bytes(ws.path("main.ts")),
            "const bad: number = 1;\n"
            "import { scale } from \"./util\";\n"
            "export const first = scale(1);\n"
            "export const keep1 = 1;\n"
            "export const second = scale(20);\n"
            "export const keep2 = 2;\n"
            "export const third = scale(3);\n");
  EXPECT_EQ(read_bytes(ws.path("util.ts")),
            "export function scale(n: number): number {\n  return n * 3;\n}\n");
  const std::string outcome = live.state->review.read()->outcome.value_or("");
  EXPECT_TRUE(outcome.starts_with("Applied successfully")) << outcome;
}

}  // namespace
}  // namespace vy::app
