// The assistant panel driven as a user drives it, inside the real workspace window: typed questions
// and edit requests answered by a scripted model service on loopback, the review card's buttons,
// the editor's review rows and a save in the editor while an auto-fix runs. Jobs really run.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/components/workspace/workspace_keys.h"
#include "app/components/workspace/workspace_view.h"
#include "app/state/document_ops.h"
#include "app/state/workspace_jobs/live_state.h"
#include "core/mcp/tools/stub_programs.h"
#include "support/scripted_model_server.h"
#include "support/temp_workspace.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using vy::test::ModelExchange;
using vy::test::ModelTurn;
using vy::test::ModelWire;
using vy::test::ScriptedModelServer;
using vy::test::StubPrograms;

// Passes only while src/value.js exports 42. With VY_HOLD set, the first run leaves
// "$VY_HOLD/started" and waits for "$VY_HOLD/go" before it judges.
constexpr std::string_view kTestScript =
    "const fs = require('fs');\n"
    "const hold = process.env.VY_HOLD;\n"
    "if (hold && !fs.existsSync(hold + '/started')) {\n"
    "  fs.writeFileSync(hold + '/started', 'x');\n"
    "  const until = Date.now() + 60000;\n"
    "  while (!fs.existsSync(hold + '/go') && Date.now() < until) {\n"
    "    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20);\n"
    "  }\n"
    "}\n"
    "const value = require('./src/value.js');\n"
    "if (value !== 42) { console.error('expected 42, got ' + value); process.exit(1); }\n"
    "console.log('value ok');\n";

std::string edit_reply(const std::string& value) {
  return ordered_json{{"summary", "set the value"},
                      {"edits", {{{"path", "src/value.js"}, {"contents", value}}}}}
      .dump();
}

class ChatPanelRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "VY_HOLD", "DEEPSEEK_API_KEY"}) {
      live.env.unset(name);
    }
    live.env.set("NPM_CONFIG_UPDATE_NOTIFIER", "false").set("NO_UPDATE_NOTIFIER", "1");
    ws.write_file("notes.txt", "the answer is 42\n");
    ws.write_file("package.json",
                  R"({"name":"road","version":"1.0.0","scripts":{"test":"node test.js"}})");
    ws.write_file("test.js", std::string(kTestScript));
    ws.write_file("src/value.js", "module.exports = 1;\n");
    live.state->workspace.write()->workspace_root = ws.root();
    t.app().set_asset_source(make_embedded_asset_source());
    ASSERT_TRUE(bind_text_input_keys(t.app()));
    ASSERT_TRUE(bind_code_input_keys(t.app()));
    ASSERT_TRUE(register_workspace_keys(t.app()));
  }
  void TearDown() override {
    window.reset();
    view = {};
    t.run_pending();
  }

  void serve(vy::test::ModelScript script) {
    model = std::make_unique<ScriptedModelServer>(ModelWire::DeepSeek, std::move(script));
    auto settings = live.state->provider_settings.write();
    settings->model = "scripted-model";
    settings->kind = ProviderKind::DeepSeek;
    settings->api_key = "sk-test";
    settings->base_url = model->url();
  }
  void open() {
    window = std::make_unique<ui::TestWindow>(
        t, ui::Size{1440, 900}, [this](ui::Window& w, ui::App& app) {
          WorkspaceOptions options;
          options.refresh_period = std::chrono::milliseconds(50);
          view = WorkspaceView::create(w, app, live.state, options);
          return ui::AnyView(view);
        });
    window->draw();
  }

  // Clicks into the chat input, types the text and presses Enter.
  void ask(const std::string& text) {
    // The input starts at the top of its box, which ends just above the "@" and "#" buttons.
    const ui::Point at = center_of_last_text("@");
    window->click({at.x + 80, at.y - 88});
    window->type(text);
    window->key("enter");
    window->draw_if_needed();
  }
  // Runs the UI thread until the condition holds on a fresh frame.
  bool until(const std::function<bool()>& done) {
    return t.run_until(
        [&] {
          window->draw();
          return done();
        },
        std::chrono::seconds(60));
  }
  bool busy() { return view.read(t.app()).chat.read(t.app()).is_busy(); }
  bool shows(const std::string& text) { return window->find_by_text(text).has_value(); }
  bool shows_starting(const std::string& prefix) {
    for (const std::string& s : window->all_texts()) {
      if (s.starts_with(prefix)) return true;
    }
    return false;
  }
  ui::Point center_of_text(const std::string& text) {
    auto e = window->find_by_text(text);
    EXPECT_TRUE(e) << text;
    return e ? e->center() : ui::Point{};
  }
  // The last element drawn with the text.
  ui::Point center_of_last_text(const std::string& text) {
    auto all = window->find_all_by_text(text);
    EXPECT_FALSE(all.empty()) << text;
    return all.empty() ? ui::Point{} : all.back().center();
  }
  std::string texts() {
    std::string out = *live.state->status_text.read() + "\n";
    for (const std::string& s : window->all_texts()) out += s + " | ";
    return out;
  }
  bool has(const std::string& id) { return window->find_by_id(id).has_value(); }
  std::optional<std::string> outcome() { return live.state->review.read()->outcome; }

  LiveState live;
  test::TempWorkspace ws{"vy-chat-panel-road"};
  StubPrograms docker{std::initializer_list<const char*>{}};  // only a Docker that never answers
  std::unique_ptr<ScriptedModelServer> model;
  ui::TestApp t;
  ui::Entity<WorkspaceView> view;
  std::unique_ptr<ui::TestWindow> window;
};

TEST_F(ChatPanelRoad, AskEditAndApplyWithAutoFix) {
  std::atomic<int> phase = 0;  // 0 the question, 1 the edit request, 2 the repair
  serve([&](const ModelExchange& asked) {
    if (phase == 0) {
      if (asked.messages == 2) return ModelTurn::call("read_file_excerpt", {{"path", "notes.txt"}});
      return ModelTurn::text("The notes say:\n\n| Name | Value |\n|---|---|\n| answer | 42 |\n");
    }
    if (phase == 1) return ModelTurn::text(edit_reply("module.exports = 2;\n"));
    return ModelTurn::text(edit_reply("module.exports = 42;\n"));
  });
  open();

  ask("What is the answer in the notes?");
  ASSERT_TRUE(until([&] { return !busy() && shows("answer"); })) << texts();
  // The tool group arrives folded; a click unfolds it in place.
  EXPECT_TRUE(has("chat-row-compact-run-1-group-1"));
  EXPECT_TRUE(shows("\u25B8"));
  EXPECT_FALSE(shows("Read File"));
  window->click(center_of_text("Assistant actions"));
  window->draw();
  ASSERT_TRUE(shows("Read File"));
  EXPECT_TRUE(shows("success"));
  // The table: its header cells side by side, the body row below them.
  const auto name = window->find_by_text("Name"), value = window->find_by_text("Value");
  const auto answer = window->find_by_text("answer");
  ASSERT_TRUE(name && value && answer);
  EXPECT_NEAR(name->center().y, value->center().y, 0.5);
  EXPECT_LT(name->bounds.right(), value->bounds.left());
  EXPECT_GT(answer->bounds.top(), name->bounds.bottom());
  EXPECT_NEAR(answer->bounds.left(), name->bounds.left(), 0.5);

  phase = 1;
  ask("Change the value in src/value.js to 2");
  ASSERT_TRUE(until([&] { return !busy() && shows("REVIEW"); }));
  EXPECT_TRUE(shows("MOD"));
  // The editor opens the proposal's file through the open job, a moment later.
  ASSERT_TRUE(until([&] { return has("review-file-header"); }));
  EXPECT_TRUE(shows("src/value.js"));
  EXPECT_TRUE(has("review-line:1"));

  phase = 2;
  window->click(center_of_last_text("Apply with auto-fix"));
  ASSERT_TRUE(until([&] { return shows_starting("Apply with auto-fix."); }));
  ASSERT_TRUE(until([&] { return !busy(); }));
  const auto applied = outcome();
  ASSERT_TRUE(applied);
  EXPECT_EQ(*applied, "Applied successfully to src/value.js");
  // The stage rows arrived in the run's own group, folded until the user opens it.
  window->click(center_of_last_text("Apply with auto-fix"));
  window->draw();
  // The first test run fails, the failure is analysed and repaired, and the tests run again.
  std::vector<std::string> stages;
  for (const std::string& text : window->all_texts()) {
    if (text.starts_with("Stage: ")) stages.push_back(text);
  }
  EXPECT_EQ(stages,
            (std::vector<std::string>{"Stage: Applying edits (0/3)", "Stage: Running tests (0/3)",
                                      "Stage: Analyzing failure (1/3)", "Stage: Auto-healing (1/3)",
                                      "Stage: Running tests (1/3)", "Stage: Completed (1/3)"}));
  // Every stage has ended: the card counts all six rows as completed.
  EXPECT_TRUE(shows("6/6 completed")) << texts();
  const auto commands = live.state->review.read()->command_results;
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front().label, "$ npm test");
  EXPECT_FALSE(commands.back().failed);
  EXPECT_TRUE(shows_starting("Applied successfully to src/value.js"));
  EXPECT_EQ(ws.read_file("src/value.js"), "module.exports = 42;\n");
}

// A streamed answer of wrapped paragraphs, many times taller than the list: the list shows its end
// while it streams and once it is done.
TEST_F(ChatPanelRoad, ALongStreamedAnswerIsFollowedToItsEnd) {
  const std::string sentence =
      "The schema layer keeps every parser in one file; each subclass owns its own parse step and "
      "reports issues through the shared context, so a failing field never stops the walk. ";
  std::string answer = "## How the sources fit together\n\n";
  for (int i = 1; i <= 8; ++i) {
    answer += "### Layer " + std::to_string(i) + "\n\n" + sentence + sentence + sentence +
              "\n\n- a point\n- another point\n\n```ts\nexport const layer = " + std::to_string(i) +
              ";\n```\n\n";
  }
  answer += "The last line of the answer.";
  ModelTurn turn = ModelTurn::text(answer);
  for (std::size_t at = 0; at < answer.size(); at += 200)
    turn.pieces.push_back(answer.substr(at, 200));
  turn.chunk_delay = std::chrono::milliseconds(20);
  serve([&](const ModelExchange&) { return turn; });
  open();
  ask("Explain the architecture");
  const auto list_scroll = [&] { return view.read(t.app()).chat.read(t.app()).scroll_handle; };
  int followed = 0, frames = 0;
  ASSERT_TRUE(until([&] {
    const ui::ScrollHandle scroll = list_scroll();
    if (scroll.max_offset().height > 0) {
      ++frames;
      if (scroll.max_offset().height - scroll.offset().y <= 96) ++followed;
    }
    return !busy();
  }));
  window->draw();
  window->draw();
  const ui::ScrollHandle scroll = list_scroll();
  EXPECT_GT(scroll.max_offset().height, 1500);
  EXPECT_NEAR(scroll.offset().y, scroll.max_offset().height, 0.5);
  EXPECT_TRUE(shows("The last line of the answer.")) << texts();
  EXPECT_EQ(followed, frames);
}

TEST_F(ChatPanelRoad, RollbackKeepsTheFileTheUserSavedMeanwhile) {
  test::TempWorkspace hold{"vy-chat-panel-hold"};
  live.env.set("VY_HOLD", hold.root().string());
  std::atomic<bool> editing = true;
  serve([&](const ModelExchange&) {
    // The proposal, then repairs that never make the tests pass.
    return ModelTurn::text(edit_reply(editing ? "module.exports = 2;\n" : "module.exports = 3;\n"));
  });
  open();
  ask("Change the value in src/value.js to 2");
  ASSERT_TRUE(until([&] { return !busy() && shows("REVIEW"); })) << texts();
  // The user has notes.txt open in the editor when the auto-fix starts.
  open_path(live.state, "notes.txt");
  ASSERT_TRUE(until([&] {
    return *live.state->status_text.read() == "Opened notes.txt" && has("editor-input-holder");
  })) << texts();
  editing = false;
  window->click(center_of_last_text("Apply with auto-fix"));
  ASSERT_TRUE(until([&] { return fs::exists(hold.path("started")); }));

  // While the first test run waits, the user edits notes.txt and saves it: a click at the start
  // of the first line, End, the typed text, Ctrl+S.
  const ui::Bounds code = window->find_by_id("editor-input-holder")->bounds;
  window->click(code.origin + ui::Point{1, 8});
  EXPECT_TRUE(window->key("end"));
  window->type(" (mine)");
  EXPECT_TRUE(window->key("ctrl-s"));
  ASSERT_TRUE(until([&] { return ws.read_file("notes.txt") == "the answer is 42 (mine)\n"; }))
      << ws.read_file("notes.txt");
  hold.write_file("go", "");

  ASSERT_TRUE(until([&] { return !busy(); }));
  EXPECT_EQ(ws.read_file("src/value.js"), "module.exports = 1;\n");
  EXPECT_EQ(ws.read_file("notes.txt"), "the answer is 42 (mine)\n");
  const auto rolled_back = outcome();
  ASSERT_TRUE(rolled_back);
  EXPECT_TRUE(rolled_back->starts_with("Auto-heal failed. Rolled back. Last error: "))
      << *rolled_back;
  EXPECT_TRUE(rolled_back->ends_with(" Kept your changes to: notes.txt")) << *rolled_back;
  EXPECT_TRUE(shows(*rolled_back)) << texts();
  // The apply group has ended as failed: no stage row still runs.
  EXPECT_TRUE(shows("13/13 completed")) << texts();
}

}  // namespace
}  // namespace vy::app::testing
