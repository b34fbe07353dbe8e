// The explorer and the execution panel side by side in a 1440 × 900 window, over a state whose
// jobs really run: opening a Python project with a type error, the indexing box, the real pyright's
// diagnostic in the tree and the problems list, and a command in the terminal.

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/assets/theme_palette.h"
#include "app/components/execution/execution_view.h"
#include "app/components/execution/problems_view.h"
#include "app/components/file_tree/file_tree_view.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/workspace_jobs/live_state.h"
#include "app/state/workspace_ops.h"
#include "support/test_dirs.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

// The two views in their slots: the explorer 256 wide at the left, the panel 240 high below.
struct RoadRoot {
  // Handles to views created in the window's factory below. The root only places them, and the two
  // views meet through the AppState they were both given.
  ui::AnyView explorer, panel;
  ui::AnyElement render(ui::Window&, ui::Context<RoadRoot>&) {
    using namespace ui;
    // The panel's fixed 240 leaves 660 of the 900 pixels to the upper row. There the explorer
    // takes 256 and an empty div fills the remaining 1184.
    return div()
        .size_full()
        .flex_col()
        .child(div()
                   .flex()
                   .flex_row()
                   .flex_1()
                   .min_h(px(0))
                   .child(div()
                              .id("explorer-slot")
                              .w(px(256))
                              .h_full()
                              .flex_col()
                              .child(AnyElement(ViewElement(explorer))))
                   .child(div().flex_1()))
        .child(div().id("panel-slot").h(px(240)).flex_col().child(AnyElement(ViewElement(panel))));
  }
};

// One state is carried through the whole road, so the stages depend on each other: the box must
// finish before the file is opened, the opened file brings the diagnostic, and the diagnostic
// supplies the row to click.
TEST(ExecutionPanelUserRoad, OpenIndexSeeTheProblemJumpToItAndRunACommand) {
  const std::string pyright =
      std::string(VY_SOURCE_DIR) + "/build/lsp-servers/node_modules/.bin/pyright-langserver";
  // Skipping here returns before any workspace, job or window exists.
  if (::access(pyright.c_str(), X_OK) != 0)
    GTEST_SKIP() << "pyright-langserver is not installed (scripts/bootstrap installs it)";
  test::TempWorkspace ws("vy-road-py");
  // A string assigned to an int on the first line is the type error that the rest of the test
  // looks for.
  ws.write_file("main.py", "count: int = \"text\"\nprint(count)\n");
  // Together with main.py this gives the indexer 41 files to work through.
  for (int i = 0; i < 40; ++i) {
    ws.write_file("pkg/mod" + std::to_string(i) + ".py",
                  "def f" + std::to_string(i) + "():\n    return 1\n");
  }
  WorkspaceJobOptions options = testing::short_job_options();
  // Keeps the completed box up long enough for a polled frame to catch it. If it vanished between
  // two draws, the first wait below would run into its timeout.
  options.complete_linger = std::chrono::milliseconds(1200);
  testing::LiveState live(options);
  // Set before the workspace is opened, so that the server started for Python is the one whose
  // presence was checked above.
  live.env.set("OSTREL_LSP_PYTHON_PROGRAM", pyright);
  const std::shared_ptr<AppState>& state = live.state;

  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  ASSERT_TRUE(bind_text_input_keys(t.app()));
  ui::Entity<FileTreeView> explorer;
  ui::Entity<ExecutionView> panel;
  ui::TestWindow window(t, {1440, 900}, [&](ui::Window& w, ui::App& app) {
    explorer = FileTreeView::create(w, app, state);
    panel = ExecutionView::create(w, app, state);
    return ui::AnyView(app.new_entity<RoadRoot>([&](ui::Context<RoadRoot>&) {
      return RoadRoot{ui::AnyView(explorer), ui::AnyView(panel)};
    }));
  });
  const ThemePalette& palette = theme_palette(*state->theme_mode.read());
  // Reduces the box to one known step. An empty result means that no box is drawn, while "?" means
  // a box with an unexpected text, which fails the order check below because it matches no step.
  auto box_text = [&]() -> std::string {
    auto box = window.find_by_id("explorer-indexing");
    if (!box) return "";
    for (const char* s :
         {"Indexing: counting files", "Finalizing workspace", "Indexing complete"}) {
      if (window.find_by_text(s)) return s;
    }
    // The progress text changes as files are indexed, so its variants are folded into one name.
    // Otherwise each new figure would be recorded as a step of its own.
    for (const std::string& s : window.all_texts()) {
      if (s.starts_with("Indexing ") && s.ends_with(")")) return "Indexing n%";
    }
    return "?";
  };

  // Open: every frame the refresh loop draws, the box's text is recorded.
  TaskHandle open = start_open_workspace(state, ws.root());
  std::vector<std::string> seen;
  // Draws first, since lookups work on the drawn frame, and then stores the text only when it
  // differs from the last one. Frames without a box are left out.
  auto record = [&] {
    window.draw();
    const std::string text = box_text();
    if (!text.empty() && (seen.empty() || seen.back() != text)) seen.push_back(text);
  };
  ASSERT_TRUE(t.run_until(
      [&] {
        record();
        return !seen.empty() && seen.back() == "Indexing complete";
      },
      std::chrono::seconds(60)));
  const std::vector<std::string> order = {"Indexing: counting files", "Indexing n%",
                                          "Finalizing workspace", "Indexing complete"};
  std::string shown;
  for (const std::string& s : seen) shown += (shown.empty() ? "" : " -> ") + s;
  ::testing::Test::RecordProperty("indexing_box", shown);
  // Walks the expected order forwards only. A step that no frame caught is skipped over, so
  // "counting files" followed directly by "complete" passes. A step that comes back after a later
  // one pushes the index to the end and fails.
  std::size_t at = 0;
  for (const std::string& s : seen) {
    while (at < order.size() && order[at] != s) ++at;
    EXPECT_LT(at, order.size()) << "out of order: " << s;
  }
  // The completed box has to go away by itself; only then is the opening task joined.
  ASSERT_TRUE(t.run_until(
      [&] {
        window.draw();
        return !window.find_by_id("explorer-indexing");
      },
      std::chrono::seconds(30)));
  open.join();

  // The file opens from the tree; pyright's diagnostic marks it and fills the list.
  auto main_row = window.find_by_text("main.py");
  ASSERT_TRUE(main_row);
  window.click(main_row->center());
  // Waits on the state and not on the screen, with a long limit because a real language server has
  // to start and analyse the file.
  ASSERT_TRUE(t.run_until(
      [&] {
        auto problems = state->problems.read();
        return std::any_of(problems->problems.begin(), problems->problems.end(),
                           [](const Problem& p) { return p.file_path == "main.py"; });
      },
      std::chrono::seconds(90)));
  // The wait above did not draw, so the tree needs a new frame before its mark and colour can be
  // checked.
  window.draw();
  EXPECT_EQ(*state->active_file.read(), "main.py");
  EXPECT_EQ(window.find_all_by_text("!").size(), 1u);
  EXPECT_EQ(window.find_by_text("main.py")->text_style.color, ui::rgb(palette.danger));

  window.click(window.find_by_id("panel-tab-problems")->center());
  // The problem is copied out in a block of its own, so the read handle is gone before the clicks
  // below act on the same state.
  Problem first;
  {
    auto problems = state->problems.read();
    first = *std::find_if(problems->problems.begin(), problems->problems.end(),
                          [](const Problem& p) { return p.file_path == "main.py"; });
  }
  // Lines count from 0, so this is the first line of main.py.
  EXPECT_EQ(first.line, 0u);
  EXPECT_TRUE(first.source.starts_with("lsp:"));
  auto row = window.find_by_text(problem_location(first));
  ASSERT_TRUE(row);
  *state->editor_cursor.write() = std::nullopt;
  // The cursor was cleared just above, so the position checked next can only come from this click
  // and not from opening the file.
  window.click(row->center());
  EXPECT_EQ(*state->editor_cursor.read(), (EditorCursor{"main.py", first.line, first.column}));

  // The terminal runs in the workspace.
  window.click(window.find_by_id("panel-tab-terminal")->center());
  // The click gives the input focus; without it the typed text and Enter would not reach the
  // terminal.
  window.click(window.find_by_id("terminal-input")->center());
  window.type("echo hi");
  window.key("enter");
  ASSERT_TRUE(t.run_until(
      [&] {
        // The command runs apart from the drawing, so each poll draws again to show output that
        // has arrived since.
        window.draw();
        return window.find_by_text("hi").has_value();
      },
      std::chrono::seconds(60)));
  // The echoed command is prefixed with the directory it ran in, which shows that the terminal
  // started in the workspace root.
  EXPECT_TRUE(window.find_by_text(ws.root().string() + "$ echo hi"));
}

}  // namespace
}  // namespace vy::app
