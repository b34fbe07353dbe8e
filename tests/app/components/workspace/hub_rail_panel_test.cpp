// The project hub, the activity rail and the project panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/state/workspace_ops.h"
#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

// Drives the real workspace window with presses and checks two things after each: the shared
// AppState and the elements then drawn, found by id or by text. A test prepares state either
// before open(), so the first frame already shows it, or afterwards with refresh() ahead of the
// lookup. The helpers feed the paths under test: a saved session in the key-value store, real
// folders below the fixture's folder, and the number of workspaces the launcher was asked to open.
class HubRailPanel : public WorkspaceWindowTest {
 protected:
  // Replaces the entry in the store held by the state and asks for no redraw. The write guard
  // lives until the return, so a caller must not still hold one on kv.
  void save_session_root(const std::string& root) {
    auto kv = state->kv.write();
    kv->entries[std::string(keys::kSession)] =
        persisted_session_to_json(PersistedSession{root, std::nullopt});
  }
  std::filesystem::path make_folder(const std::string& name) {
    std::filesystem::path p = folder.path() / name;
    std::filesystem::create_directories(p);
    return p;
  }
  // The size is copied while the launcher's mutex is held, so the caller gets a plain number and
  // no reference into the guarded list.
  std::size_t opens() {
    std::lock_guard lock(launcher->mutex);
    return launcher->opens.size();
  }
};

TEST_F(HubRailPanel, HubBadgesCountRecentAndTellTheSession) {
  struct Case {
    std::vector<std::string> recent;
    std::optional<std::string> session;
    const char* recent_badge;
    const char* session_badge;
  };
  // A root of three spaces counts as no session, while "/gone/away", which the test never creates,
  // still gives "Session available": the badge tells that a root is saved, not that its folder
  // exists.
  const Case cases[] = {
      {{}, std::nullopt, "Recent: 0", "No session"},
      {{"/a", "/b", "/c"}, "   ", "Recent: 3", "No session"},
      {{"/a"}, "/gone/away", "Recent: 1", "Session available"},
  };
  open();
  for (const Case& c : cases) {
    *state->recent_workspaces.write() = c.recent;
    // Each case starts without a session, or a case with nullopt would inherit the one before it.
    // The guard is a temporary, gone before save_session_root asks for the same lock.
    state->kv.write()->entries.erase(std::string(keys::kSession));
    if (c.session) save_session_root(*c.session);
    refresh();
    EXPECT_TRUE(shows(c.recent_badge)) << c.recent_badge;
    EXPECT_TRUE(shows(c.session_badge)) << c.session_badge;
  }
}

// The card is 760 wide where the centre column has room for it; in a narrower centre (down to the
// 480 px of a 1024 × 700 window) it narrows with it, its rows wrapping, rather than running under
// the explorer.
TEST_F(HubRailPanel, HubCardStaysInsideTheCentreColumnDownToTheNarrowestWindow) {
  const ui::Size sizes[] = {{1024, 700}, {1240, 760}, {1440, 900}};
  open({1024, 700});
  for (const ui::Size& size : sizes) {
    window->resize(size);
    const ui::Bounds centre = *bounds("centre-column");
    const ui::Bounds card = *bounds("project-hub-card");
    EXPECT_GE(card.left(), centre.left()) << size.width;
    EXPECT_LE(card.right(), centre.right()) << size.width;
    // 760 is a cap, not a fixed width: in a centre of 480 the expected card is min(760, 480) =
    // 480.
    EXPECT_FLOAT_EQ(card.size.width, std::min(760.f, centre.size.width)) << size.width;
    for (const char* label : {"Open project", "Create project", "Restore session"}) {
      const ui::Point at = center_of_text(label);
      EXPECT_GT(at.x, card.left()) << label << " at " << size.width;
      EXPECT_LT(at.x, card.right()) << label << " at " << size.width;
    }
  }
}

TEST_F(HubRailPanel, RestoreOpensOnlyAnExistingSavedFolder) {
  open();
  save_session_root((folder.path() / "gone").string());
  window->click(center_of_text("Restore session"));
  EXPECT_EQ(opens(), 0u);
  EXPECT_TRUE(has("project-hub"));
  std::filesystem::path ws = make_folder("ws");
  // The entry is replaced with no refresh() after it, so the next press has to act on the newly
  // saved root and not on the missing one tried before.
  save_session_root(ws.string());
  window->click(center_of_text("Restore session"));
  ASSERT_EQ(opens(), 1u);
  EXPECT_EQ(state->workspace.read()->workspace_root, ws);
}

TEST_F(HubRailPanel, CreateProjectOpensTheDialog) {
  open();
  window->click(center_of_text("Create project"));
  EXPECT_TRUE(*state->create_project_modal.read());
  EXPECT_TRUE(has("create-project-modal-body"));
}

TEST_F(HubRailPanel, RailTogglesArePersistedAndReadBackByANewState) {
  open();
  const float centre_before = bounds("centre-column")->size.width;
  window->click(center_of("activity-rail-button-0"));
  EXPECT_FALSE(*state->explorer_visible.read());
  // The centre gains the explorer's 256, the width checked at the end, and 5 px more that go away
  // with the column.
  EXPECT_FLOAT_EQ(bounds("centre-column")->size.width, centre_before + 261);
  window->click(center_of("activity-rail-button-2"));
  EXPECT_TRUE(*state->execution_visible.read());
  ASSERT_TRUE(on_disk(keys::kLayout));
  // A second state is loaded beside the first, so the toggles it shows come from what was saved.
  // The assistant was not touched and must still read as visible.
  std::shared_ptr<AppState> again = load_app_state(runtime, launcher, credentials);
  EXPECT_FALSE(*again->explorer_visible.read());
  EXPECT_TRUE(*again->assistant_visible.read());
  EXPECT_TRUE(*again->execution_visible.read());
  // Shown again, the explorer has its width from before.
  window->click(center_of("activity-rail-button-0"));
  EXPECT_FLOAT_EQ(bounds("explorer-column")->size.width, 256);
}

TEST_F(HubRailPanel, SettingsRailButtonFlipsTheModal) {
  open();
  window->click(center_of("activity-rail-button-4"));
  EXPECT_TRUE(*state->settings_visible.read());
  EXPECT_TRUE(has("settings-modal"));
  window->click(center_of("activity-rail-button-4"));
  EXPECT_FALSE(*state->settings_visible.read()) << "the press lands on the modal's backdrop";
  with_view([](WorkspaceView& v, ui::Context<WorkspaceView>& cx) { v.toggle_settings_modal(cx); });
  EXPECT_TRUE(has("settings-modal"));
  window->click(center_of_last_text("×"));
  EXPECT_FALSE(*state->settings_visible.read());
}

TEST_F(HubRailPanel, TheUserButtonIsActiveWhenSignedInOrWhileTheDialogIsOpen) {
  struct Case {
    const char* token;
    bool dialog;
    bool active;
  };
  // A token of blanks is the same as none. The last case has no token, so there the open dialog
  // alone makes the button active.
  const Case cases[] = {
      {"", false, false}, {"  ", false, false}, {"tok", false, true}, {"", true, true}};
  open();
  const ThemePalette& p = theme_palette("dark");
  for (const Case& c : cases) {
    state->account.write()->token = c.token;
    *state->profile_modal.write() = c.dialog;
    refresh();
    auto button = window->find_by_id("activity-rail-button-3");
    ASSERT_TRUE(button);
    // Two booleans are compared, so an inactive case also proves that the border is not the accent
    // colour.
    EXPECT_EQ(button->style.border_color == ui::rgb(p.accent), c.active) << c.token << c.dialog;
  }
}

// The toolbar draws the picker and the window draws the panel: a press on the picker shows the
// panel in the frame the press asked for, the next press removes it.
TEST_F(HubRailPanel, TheToolbarsPickerOpensAndClosesThePanelOnEachPress) {
  open();
  // Taken after open(), so the renders of opening the window don't count towards the increase the
  // press must cause.
  const std::uint64_t renders = window->render_count(view.id());
  window->click(center_of("toolbar-project-picker"));
  EXPECT_TRUE(*state->project_menu_open.read());
  EXPECT_TRUE(has("project-panel"));
  EXPECT_GT(window->render_count(view.id()), renders);
  window->click(center_of("toolbar-project-picker"));
  EXPECT_FALSE(*state->project_menu_open.read());
  EXPECT_FALSE(has("project-panel"));
}

TEST_F(HubRailPanel, ThePanelWithoutAWorkspace) {
  *state->project_menu_open.write() = true;
  open();
  // Both matches are the panel's own. In English the two badges don't carry this exact text; in
  // Russian they do, which makes four below.
  EXPECT_EQ(window->find_all_by_text("No project open").size(), 2u);
  EXPECT_TRUE(shows("No recent projects"));
  window->click(center_of_text("Close current project"));
  EXPECT_TRUE(*state->project_menu_open.read()) << "the row is inert without a workspace";
  state->provider_settings.write()->locale = "ru-RU";
  refresh();
  // The panel twice, and the toolbar's and the status bar's workspace badges.
  EXPECT_EQ(window->find_all_by_text("Проект не открыт").size(), 4u);
  EXPECT_TRUE(shows("Недавних проектов пока нет"));
}

TEST_F(HubRailPanel, ThePanelNamesTheRootAndListsFiveRecent) {
  struct Case {
    std::filesystem::path root;
    const char* name;
    const char* path;
  };
  // The name is the last component of the root, "ostrel" for the first case. "/" has none, so the
  // name falls back to "No project open" while the path line still shows "/".
  const Case cases[] = {{"/home/me/ostrel", "ostrel", "/home/me/ostrel"},
                        {"/", "No project open", "/"}};
  *state->project_menu_open.write() = true;
  *state->recent_workspaces.write() = {"/r/one",  "/r/two", "/r/three", "/r/four",
                                       "/r/five", "/r/six", "/r/seven", "/"};
  open();
  for (const Case& c : cases) {
    set_workspace(c.root);
    refresh();
    EXPECT_TRUE(shows(c.name)) << c.name;
    EXPECT_TRUE(shows(c.path)) << c.path;
  }
  for (const char* label : {"one", "two", "three", "four", "five"}) EXPECT_TRUE(shows(label));
  // "six" is the sixth of eight entries, so its absence shows the list being cut after five.
  EXPECT_FALSE(shows("six"));
}

// The picker belongs to the toolbar while the panel is drawn by the window's root: a press shows
// it and a second hides it, with no other redraw in between.
TEST_F(HubRailPanel, TheToolbarsPickerShowsAndHidesThePanel) {
  open();
  ASSERT_FALSE(has("project-panel"));
  window->click(center_of("toolbar-project-picker"));
  EXPECT_TRUE(has("project-panel"));
  window->click(center_of("toolbar-project-picker"));
  EXPECT_FALSE(has("project-panel"));
}

TEST_F(HubRailPanel, PanelActionsCloseIt) {
  std::filesystem::path ws = make_folder("recent-ws");
  // A path that exists but is no folder: checking for existence alone would let it through.
  std::ofstream(folder.path() / "a-file") << "x";
  *state->recent_workspaces.write() = {(folder.path() / "gone").string(),
                                       (folder.path() / "a-file").string(), ws.string()};
  open();
  struct Case {
    const char* label;
    std::size_t opens_after;
  };
  // The counts run on through the loop: the two unusable entries leave the launcher at 0 and only
  // the real folder brings it to 1. The panel closes in all three cases.
  const Case cases[] = {{"gone", 0}, {"a-file", 0}, {"recent-ws", 1}};
  for (const Case& c : cases) {
    *state->project_menu_open.write() = true;
    refresh();
    window->click(center_of_text(c.label));
    EXPECT_FALSE(*state->project_menu_open.read()) << c.label;
    EXPECT_EQ(opens(), c.opens_after) << c.label;
  }
  // The unusable entries are kept, and opening a folder already listed adds no second entry for
  // it.
  EXPECT_EQ(state->recent_workspaces.read()->size(), 3u);

  *state->project_menu_open.write() = true;
  refresh();
  window->click(center_of_text("Create empty project"));
  EXPECT_FALSE(*state->project_menu_open.read());
  EXPECT_TRUE(has("create-project-modal-body")) << "in the same redraw";

  *state->create_project_modal.write() = false;
  *state->project_menu_open.write() = true;
  // The dialog left open by the step above has to leave the frame first, since it would lie over
  // the panel and take the press.
  refresh();
  // This row does nothing without a workspace; here the "recent-ws" press has opened one, so it
  // closes both the project and the panel.
  window->click(center_of_text("Close current project"));
  EXPECT_FALSE(*state->project_menu_open.read());
  EXPECT_FALSE(state->workspace.read()->workspace_root);
}

}  // namespace
}  // namespace vy::app
