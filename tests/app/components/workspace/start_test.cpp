// What the view does while it is built, and the refresh loop that redraws on a new UI revision.
#include <gtest/gtest.h>

#include <fstream>

#include "app/state/workspace_ops.h"
#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

// Opens the window over prepared state and checks what the start alone brings about: the folder
// handed to the launcher, the texts and placeholders of the inputs, and the redraws of the refresh
// loop. Saved values, the locale, the workspace root and the refresh period are set before open,
// because the view takes them up while it is built. The state outlives the window, so a test with
// several starts drops the window in between and resets what the earlier start left.
class Start : public WorkspaceWindowTest {
 protected:
  void save_session_root(const std::string& root) {
    state->kv.write()->entries[std::string(keys::kSession)] =
        persisted_session_to_json(PersistedSession{root, std::nullopt});
  }
  // Copies the roots out under the launcher's lock, so the caller can compare them without holding
  // it.
  std::vector<std::filesystem::path> opened() {
    std::lock_guard lock(launcher->mutex);
    std::vector<std::filesystem::path> roots;
    for (const OpenWorkspaceJob& job : launcher->opens) roots.push_back(job.root);
    return roots;
  }
};

// The stored text is used without trimming: "trail " with its space is a real folder and opens,
// while "ws " names nothing although "ws" exists. Blank text, a file and a folder that is gone
// open nothing.
TEST_F(Start, TheSavedSessionReopensOnlyAnExistingFolderAsStored) {
  std::filesystem::create_directories(folder.path() / "ws");
  std::filesystem::create_directories(folder.path() / "trail ");
  std::ofstream(folder.path() / "file") << "x";
  struct Case {
    std::optional<std::string> saved;
    std::optional<std::filesystem::path> opened;
  };
  const std::string base = path_text(folder.path());
  const Case cases[] = {
      {std::nullopt, std::nullopt},         {"   ", std::nullopt},
      {base + "/ws", folder.path() / "ws"}, {base + "/gone", std::nullopt},
      {base + "/file", std::nullopt},       {base + "/trail ", folder.path() / "trail "},
      {base + "/ws ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved.value_or("(none)"));
    state->kv.write()->entries.erase(std::string(keys::kSession));
    if (c.saved) save_session_root(*c.saved);
    {
      // opened() takes the same mutex later, so this lock must end with its block.
      std::lock_guard lock(launcher->mutex);
      launcher->opens.clear();
    }
    open();
    std::vector<std::filesystem::path> roots = opened();
    if (c.opened) {
      ASSERT_EQ(roots.size(), 1u);
      EXPECT_EQ(roots[0], *c.opened);
    } else {
      EXPECT_TRUE(roots.empty());
    }
    window.reset();
    // A root left over from this start would be the workspace of the next one, and the saved
    // session would no longer decide the result.
    state->workspace.write()->workspace_root.reset();
  }
}

// The match is exact: "ru" and "RU-RU" get the English texts. The path, project name and e-mail
// placeholders are the same for all three locales.
TEST_F(Start, PlaceholdersTakeTheLanguageOfTheStart) {
  struct Case {
    const char* locale;
    const char* password;
    const char* invite;
  };
  const Case cases[] = {{"ru-RU", "Пароль", "Код приглашения"},
                        {"ru", "Password", "Invite code"},
                        {"RU-RU", "Password", "Invite code"}};
  for (const Case& c : cases) {
    state->provider_settings.write()->locale = c.locale;
    open();
    const WorkspaceView& v = workspace();
    EXPECT_EQ(v.password_input.read(t.app()).placeholder(), c.password) << c.locale;
    EXPECT_EQ(v.invite_code_input.read(t.app()).placeholder(), c.invite) << c.locale;
    EXPECT_TRUE(v.password_input.read(t.app()).masked());
    EXPECT_EQ(v.open_path_input.read(t.app()).placeholder(), "~/projects/my-workspace");
    EXPECT_EQ(v.parent_dir_input.read(t.app()).placeholder(), "~/projects");
    EXPECT_EQ(v.project_name_input.read(t.app()).placeholder(), "ostrel-app");
    EXPECT_EQ(v.email_input.read(t.app()).placeholder(), "you@example.com");
    window.reset();
  }
}

// With no workspace both path inputs show the current folder; with one, they show its own path and
// its parent. The parent_path of "/" is "/" again, and there the parent input falls back to the
// current folder.
TEST_F(Start, InputsStartFromTheWorkspaceOrTheCurrentFolder) {
  const std::string cwd = path_text(std::filesystem::current_path());
  state->account.write()->server_url = "https://gw.example";
  open();
  EXPECT_EQ(input_text(workspace().open_path_input), cwd);
  EXPECT_EQ(input_text(workspace().parent_dir_input), cwd);
  EXPECT_EQ(input_text(workspace().server_url_input), "https://gw.example");
  window.reset();
  set_workspace(folder.path() / "ws");
  open();
  EXPECT_EQ(input_text(workspace().open_path_input), path_text(folder.path() / "ws"));
  EXPECT_EQ(input_text(workspace().parent_dir_input), path_text(folder.path()));
  window.reset();
  set_workspace("/");
  open();
  EXPECT_EQ(input_text(workspace().parent_dir_input), cwd) << "the root has no parent";
}

// A tick reacts to a changed revision, not to the number of changes: three increments before one
// tick give one render, and the two ticks after it give none.
TEST_F(Start, ThreeIncrementsInOnePeriodRenderOnceAndAnIdleStateNever) {
  refresh_period = std::chrono::hours(1);  // ticks driven by the test
  open();
  const std::uint64_t renders = window->render_count(view.id());
  auto tick = [&] {
    with_view([](WorkspaceView& v, ui::Context<WorkspaceView>& cx) { v.refresh_tick(cx); });
  };
  tick();
  EXPECT_EQ(window->render_count(view.id()), renders) << "idle";
  for (int i = 0; i < 3; ++i) raise_ui_revision(*state);
  tick();
  EXPECT_EQ(window->render_count(view.id()), renders + 1);
  // The other views that draw from the state render again too.
  tick();
  tick();
  EXPECT_EQ(window->render_count(view.id()), renders + 1);
}

TEST_F(Start, TheLoopRunsOnItsTimerAndEndsWithTheView) {
  refresh_period = std::chrono::milliseconds(2);
  open();
  const std::uint64_t renders = window->render_count(view.id());
  raise_ui_revision(*state);
  ASSERT_TRUE(t.run_until([&] {
    window->draw_if_needed();
    return window->render_count(view.id()) > renders;
  }));
  // The weak handle does not keep the view alive, so the failed upgrade at the end shows that the
  // loop does not hold it either.
  ui::WeakEntity<WorkspaceView> weak = view.downgrade();
  close_window();
  raise_ui_revision(*state);
  // The predicate is never true, so this runs for the full 10 ms, five periods of the loop, with a
  // new revision waiting.
  t.run_until([] { return false; }, std::chrono::milliseconds(10));
  EXPECT_FALSE(weak.upgrade());
}

TEST_F(Start, ABlankTokenStartsNoValidation) {
  state->account.write()->token = "  ";
  state->account.write()->message = "kept";
  open();
  EXPECT_EQ(state->account.read()->message, "kept");
}

}  // namespace
}  // namespace vy::app
