// The window's regions: bounds at 1440 × 900, the centre column's content rules, the diff panel's
// rule and the locale rule.
#include <gtest/gtest.h>

#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

// Lays out the whole workspace window headless and checks which regions appear, where they sit and
// what text they carry as shared state changes. A typical test writes state, calls open() once and
// then refresh() after each later write, because the lookups by id, text and bounds answer from
// the drawn frame. The temporary folder serves as the workspace root wherever one is needed. Most
// checks are tables whose cases run in one window, so each pass sets again the state it depends
// on.
class Composition : public WorkspaceWindowTest {};

void expect_box(const std::optional<ui::Bounds>& b, float x, float y, float w, float h,
                const char* what) {
  // A failed assertion returns from this helper only, so the caller still checks its remaining
  // regions.
  ASSERT_TRUE(b) << what;
  EXPECT_FLOAT_EQ(b->left(), x) << what;
  EXPECT_FLOAT_EQ(b->top(), y) << what;
  EXPECT_FLOAT_EQ(b->size.width, w) << what;
  EXPECT_FLOAT_EQ(b->size.height, h) << what;
}

TEST_F(Composition, RegionsTakeTheirSizesAt1440By900) {
  set_workspace(folder.path());
  *state->execution_visible.write() = true;
  open();
  // The numbers add up: across, 44 + 256 + 5 + 762 + 5 + 368 = 1440; down, 900 less 38 for the
  // toolbar and 20 for the status bar leaves 842.
  expect_box(bounds("toolbar"), 0, 0, 1440, 38, "toolbar");
  expect_box(bounds("status-bar"), 0, 880, 1440, 20, "status bar");
  expect_box(bounds("activity-rail"), 0, 38, 44, 842, "rail");
  expect_box(bounds("explorer-column"), 44, 38, 256, 842, "explorer-column");
  expect_box(bounds("explorer-handle"), 300, 38, 5, 842, "explorer handle");
  expect_box(bounds("centre-column"), 305, 38, 762, 842, "centre");
  expect_box(bounds("assistant-handle"), 1067, 38, 5, 842, "assistant handle");
  expect_box(bounds("assistant"), 1072, 38, 368, 842, "assistant");
  // The slot ends at 640 + 240 = 880, where the status bar begins, and its handle fills the 5 px
  // just above it.
  expect_box(bounds("execution-slot"), 305, 640, 762, 240, "execution");
  expect_box(bounds("execution-handle"), 305, 635, 762, 5, "execution handle");
  EXPECT_TRUE(has("centre-header"));
}

// From 1024 × 700 the side columns give way, down to their minimums, so the centre keeps 480 px;
// the widths they are drawn at are not stored: a wider window draws them at 256 and 368 again.
TEST_F(Composition, ANarrowWindowNarrowsTheSideColumnsBeforeTheCentre) {
  set_workspace(folder.path());
  *state->execution_visible.write() = true;
  struct Case {
    ui::Size size;
    float explorer, assistant;
  };
  // A value of -1 means the exact width is not pinned. At 1024 the rail and handles leave 970 px;
  // full side columns would take 624 and leave the centre 346, so they have to shrink.
  const Case cases[] = {{{1024, 700}, -1, -1}, {{1200, 800}, -1, -1}, {{1920, 1080}, 256, 368}};
  // Opening at the smallest size and then growing shows that the narrow layout has not overwritten
  // the stored widths.
  open({1024, 700});
  for (const Case& c : cases) {
    window->resize(c.size);
    const ui::Bounds centre = *bounds("centre-column");
    const ui::Bounds explorer = *bounds("explorer-column");
    const ui::Bounds assistant = *bounds("assistant");
    EXPECT_GE(centre.size.width, 480) << c.size.width;
    EXPECT_GE(explorer.size.width, 160) << c.size.width;
    EXPECT_GE(assistant.size.width, 320) << c.size.width;
    // The widths must fill the window exactly, without a gap or an overlap.
    EXPECT_FLOAT_EQ(44 + explorer.size.width + 5 + centre.size.width + 5 + assistant.size.width,
                    c.size.width);
    if (c.explorer > 0) {
      EXPECT_FLOAT_EQ(explorer.size.width, c.explorer);
      EXPECT_FLOAT_EQ(assistant.size.width, c.assistant);
    }
    EXPECT_FLOAT_EQ(workspace().explorer_width, 256);
    EXPECT_FLOAT_EQ(workspace().assistant_width, 368);
  }
}

TEST_F(Composition, HiddenRegionsLeaveNoSpace) {
  set_workspace(folder.path());
  *state->explorer_visible.write() = false;
  *state->assistant_visible.write() = false;
  open();
  EXPECT_FALSE(has("explorer-column"));
  EXPECT_FALSE(has("explorer-handle"));
  EXPECT_FALSE(has("assistant"));
  // The centre gains both columns and both handles: 762 + 256 + 5 + 368 + 5 = 1396. This also
  // shows that the assistant's handle is gone.
  expect_box(bounds("centre-column"), 44, 38, 1396, 842, "centre");
}

TEST_F(Composition, TheCentreColumnFollowsArchitectureWorkspaceAndActiveFile) {
  struct Case {
    bool architecture, workspace, active_file;
    const char* shown;
    bool header;
  };
  // Architecture wins over everything else; otherwise a workspace or an active file gives the
  // editor, and the hub needs neither. The header follows architecture or workspace, so a file
  // without a workspace is edited without one.
  const Case cases[] = {
      {false, false, false, "project-hub", false}, {true, false, false, "arch-map-slot", true},
      {true, true, true, "arch-map-slot", true},   {false, false, true, "editor-slot", false},
      {false, true, false, "editor-slot", true},   {false, true, true, "editor-slot", true},
  };
  *state->execution_visible.write() = true;
  open();
  for (const Case& c : cases) {
    *state->architecture_visible.write() = c.architecture;
    state->workspace.write()->workspace_root =
        c.workspace ? std::optional(folder.path()) : std::nullopt;
    *state->active_file.write() =
        c.active_file ? std::optional<std::string>("src/a.rs") : std::nullopt;
    refresh();
    SCOPED_TRACE(c.shown);
    EXPECT_TRUE(has(c.shown));
    EXPECT_EQ(has("centre-header"), c.header);
    EXPECT_EQ(has("project-hub"), std::string(c.shown) == "project-hub");
    // The execution panel does not depend on the centre's content: it stays even under the project
    // hub.
    EXPECT_TRUE(has("execution-slot"));
  }
}

TEST_F(Composition, TheContextLineFollowsTheMode) {
  set_workspace(folder.path());
  open();
  // Without architecture mode the line is the same whether or not a file is active, and an unknown
  // branch shows as "-".
  EXPECT_TRUE(shows("Graph is scoped to the active file"));
  EXPECT_TRUE(shows("Branch: -"));
  *state->architecture_visible.write() = true;
  refresh();
  EXPECT_TRUE(shows("Select a file for architecture"));
  *state->active_file.write() = "src\\ui\\main.rs";
  *state->git_branch.write() = "main";
  refresh();
  // Backslashes in the stored path are shown as forward slashes.
  EXPECT_TRUE(shows("Context: src/ui/main.rs"));
  EXPECT_TRUE(shows("Branch: main"));
}

TEST_F(Composition, TheTabsSwitchTheCentreView) {
  set_workspace(folder.path());
  open();
  window->click(center_of("architecture-tab"));
  EXPECT_TRUE(*state->architecture_visible.read());
  EXPECT_TRUE(has("arch-map-slot"));
  // A second press on the active tab must keep it selected: the tabs choose a view, they do not
  // toggle it.
  window->click(center_of("architecture-tab"));
  EXPECT_TRUE(*state->architecture_visible.read());
  window->click(center_of("editor-tab"));
  EXPECT_FALSE(*state->architecture_visible.read());
  EXPECT_TRUE(has("editor-slot"));
}

TEST_F(Composition, TheDiffPanelShowsOnlyADirtyActiveDocumentWithoutAProposal) {
  struct Case {
    const char* active;
    bool dirty, proposal;
    bool shown;
  };
  // The last two cases keep a.rs dirty but make another file, or none, active: a dirty document in
  // the background does not bring up the panel.
  const Case cases[] = {
      {"a.rs", true, false, true},  {"a.rs", false, false, false}, {"a.rs", true, true, false},
      {"b.rs", true, false, false}, {nullptr, true, false, false},
  };
  set_workspace(folder.path());
  open();
  for (const Case& c : cases) {
    *state->open_documents.write() = {OpenDocument{"a.rs", "new", "old", c.dirty}};
    // Proposals outlive a pass, so they are cleared before each case decides whether to add one.
    state->review.write()->files.clear();
    // An empty entry is enough: the panel gives way to the presence of a proposal, without a match
    // to a.rs.
    if (c.proposal) state->review.write()->files.push_back(ProposalFile{});
    *state->active_file.write() = c.active ? std::optional<std::string>(c.active) : std::nullopt;
    refresh();
    EXPECT_EQ(has("diff-panel"), c.shown)
        << (c.active ? c.active : "none") << c.dirty << c.proposal;
  }
  *state->open_documents.write() = {OpenDocument{"a.rs", "new", "old", true}};
  // The table ends with the panel hidden, so the state that shows it is built again before its
  // width is measured.
  state->review.write()->files.clear();
  *state->active_file.write() = "a.rs";
  refresh();
  auto panel = bounds("diff-panel");
  ASSERT_TRUE(panel);
  EXPECT_FLOAT_EQ(panel->size.width, 320);
}

TEST_F(Composition, OnlyRuDashRUIsRussian) {
  struct Case {
    const char* locale;
    const char* title;
  };
  // The match is exact, including case. No workspace is open, so the hub's title is on screen to
  // show the language.
  const Case cases[] = {{"ru-RU", "Открой или создай проект"},
                        {"ru", "Open or create a project"},
                        {"RU-ru", "Open or create a project"},
                        {"ru-ru", "Open or create a project"},
                        {"en", "Open or create a project"}};
  open();
  for (const Case& c : cases) {
    state->provider_settings.write()->locale = c.locale;
    refresh();
    EXPECT_TRUE(shows(c.title)) << c.locale;
  }
}

TEST_F(Composition, TheHoverHintFloatsAboveTheEditorPoint) {
  set_workspace(folder.path());
  open();
  EXPECT_FALSE(has("hover-hint"));
  workspace().editor.update(t.app(), [](EditorView& e, ui::Context<EditorView>& cx) {
    e.hover_hint = "fn main()";
    e.hover_hint_at = ui::Point{500, 400};
    // The notify is what makes the draw_if_needed() below produce a new frame.
    cx.notify();
  });
  window->draw_if_needed();
  auto hint = bounds("hover-hint");
  ASSERT_TRUE(hint);
  // The hint is placed 12 px right of the point and 36 px above it: 500 + 12 = 512 and 400 - 36 =
  // 364.
  EXPECT_FLOAT_EQ(hint->left(), 512);
  EXPECT_FLOAT_EQ(hint->top(), 364);
  EXPECT_TRUE(shows("fn main()"));
}

}  // namespace
}  // namespace vy::app
