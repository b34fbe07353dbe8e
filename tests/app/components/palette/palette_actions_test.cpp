// The palette's actions over a state whose jobs really run: the real project creation and the
// real open and open-file jobs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/components/palette/command_palette_view.h"
#include "app/components/palette/palette_actions.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/workspace_jobs/live_state.h"
#include "app/state/workspace_ops.h"
#include "support/temp_workspace.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app::testing {
namespace {

using Kind = PaletteAction::Kind;

// Runs the test from inside a folder of its own, as "Create project" and "Open current directory"
// act on the process's working folder.
class WorkingFolder {
 public:
  // The initialiser list notes the old folder before the body switches to the new one. The working
  // folder belongs to the whole process, so a relative path used by any thread changes meaning
  // while this object lives.
  explicit WorkingFolder(const std::filesystem::path& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Must run before the entered folder is deleted, so the object is declared after the temporary
  // folder it enters.
  ~WorkingFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// The program's own launcher, noting the status line at the moment each open is requested.
class StatusNotingLauncher final : public JobLauncher {
 public:
  TaskHandle open_workspace(std::shared_ptr<AppState> state, OpenWorkspaceJob job) override {
    {
      // The status is copied before the request is passed on, so the job cannot have replaced it
      // yet. The lock ends with this block and is not held while the real launcher runs.
      std::lock_guard lock(mutex);
      statuses_at_open.push_back(*state->status_text.read());
    }
    return real->open_workspace(std::move(state), std::move(job));
  }
  // This and the overrides below pass the job on unchanged; only opening a workspace is noted.
  TaskHandle reindex_workspace(std::shared_ptr<AppState> state, ReindexWorkspaceJob job) override {
    return real->reindex_workspace(std::move(state), std::move(job));
  }
  TaskHandle current_git_branch(std::shared_ptr<AppState> state, GitBranchJob job) override {
    return real->current_git_branch(std::move(state), std::move(job));
  }
  TaskHandle open_file(std::shared_ptr<AppState> state, OpenFileJob job) override {
    return real->open_file(std::move(state), std::move(job));
  }
  TaskHandle reload_file_from_disk(std::shared_ptr<AppState> state, ReloadFileJob job) override {
    return real->reload_file_from_disk(std::move(state), std::move(job));
  }
  TaskHandle lsp_did_close(std::shared_ptr<AppState> state, LspCloseJob job) override {
    return real->lsp_did_close(std::move(state), std::move(job));
  }
  // Returns a copy made under the lock, so the caller can look through it while further opens are
  // being noted.
  std::vector<std::string> statuses() {
    std::lock_guard lock(mutex);
    return statuses_at_open;
  }

  std::shared_ptr<JobLauncher> real = app_job_launcher(short_job_options());
  // Guards statuses_at_open, which open requests add to and the test reads.
  std::mutex mutex;
  std::vector<std::string> statuses_at_open;
};

class PaletteActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Builds the state over the noting launcher, so that the jobs the palette starts go through
    // it. This has to come before the window, whose view is created over this state.
    live.state = load_app_state(live.runtime, launcher, live.credentials);
    ASSERT_TRUE(bind_text_input_keys(t.app()));
    window = std::make_unique<ui::TestWindow>(
        t, ui::Size{980, 620}, [this](ui::Window& w, ui::App& app) {
          palette = CommandPaletteView::create(w, app, live.state);
          return ui::AnyView(palette);
        });
  }
  void TearDown() override {
    // The window goes first, then the fixture's own handle to the palette, both while the app and
    // the state still exist.
    window.reset();
    palette = {};
  }

  // Chooses the entry with the palette shown and a selection away from 0; afterwards the palette
  // is closed and the selection back at 0, whatever the outcome.
  void choose(PaletteAction action) {
    *live.state->palette_open.write() = true;
    palette.update(t.app(), [&](CommandPaletteView& v, ui::Context<CommandPaletteView>& cx) {
      v.selected = 3;
      run_palette_action(v, std::move(action), cx);
    });
    // Checked right after the action returns, without waiting: closing the palette does not depend
    // on the job the action may have started.
    EXPECT_FALSE(*live.state->palette_open.read());
    EXPECT_EQ(palette.read(t.app()).selected, 0u);
  }
  std::optional<std::filesystem::path> root() const {
    return live.state->workspace.read()->workspace_root;
  }
  bool opened(const std::filesystem::path& folder) {
    // Waits for the root and for the end of indexing. The root alone can be set while the indexing
    // still runs, and the next step would then start in the middle of it.
    return eventually(
        [&] { return root() == folder && !live.state->workspace.read()->indexing_active; });
  }

  LiveState live;
  std::shared_ptr<StatusNotingLauncher> launcher = std::make_shared<StatusNotingLauncher>();
  ui::TestApp t;
  std::unique_ptr<ui::TestWindow> window;
  ui::Entity<CommandPaletteView> palette;
  test::TempWorkspace folder{"vy-palette-actions"};
};

TEST_F(PaletteActions, StatusTextsInBothLanguages) {
  struct Case {
    PaletteAction action;
    std::string english, russian;
  };
  // Never created, so opening it as a recent workspace reports a missing path.
  const std::string gone = folder.path("gone").string();
  const std::vector<Case> cases = {
      {{Kind::ToggleSettingsPanel, {}}, "Toggled settings panel", "Панель настроек переключена"},
      {{Kind::ToggleArchitecturePanel, {}},
       "Toggled architecture panel",
       "Панель архитектуры переключена"},
      {{Kind::ClosePalette, {}}, "Palette closed", "Палитра закрыта"},
      {{Kind::RestoreLastProject, {}}, "No saved session", "Нет сохраненной сессии"},
      {{Kind::OpenRecentWorkspace, gone},
       "Recent workspace path is missing",
       "Путь к недавнему workspace недоступен"},
      {{Kind::ReindexWorkspace, {}}, "No workspace opened", "Workspace не открыт"},
      {{Kind::RunDiagnostics, {}}, "No workspace opened", "Workspace не открыт"},
      {{Kind::RunPrimaryTask, {}}, "No workspace tasks detected", "Задачи workspace не обнаружены"},
  };
  for (const char* locale : {"en", "ru-RU", "ru", "ru-ru"}) {
    live.state->provider_settings.write()->locale = locale;
    // Only the exact spelling counts: "ru" and "ru-ru" are expected to give the English texts.
    const bool russian = std::string(locale) == "ru-RU";
    for (const Case& c : cases) {
      choose(c.action);
      EXPECT_EQ(live.status(), russian ? c.russian : c.english) << locale;
    }
  }
  // Eight toggles of each flag: back where they started.
  EXPECT_FALSE(*live.state->settings_visible.read());
  choose({Kind::ToggleSettingsPanel, {}});
  EXPECT_TRUE(*live.state->settings_visible.read());
  choose({Kind::ToggleArchitecturePanel, {}});
  EXPECT_TRUE(*live.state->architecture_visible.read());
  // Holds after all the actions above, so those that need a folder or a session only set a status
  // line.
  EXPECT_FALSE(root()) << "nothing opened";
}

TEST_F(PaletteActions, CreateProjectTwiceInOneFolder) {
  // The Russian round has a new working folder, so its first creation succeeds again, although the
  // project of the English round is still the open workspace.
  for (bool russian : {false, true}) {
    if (russian) live.set_russian();
    test::TempWorkspace cwd{"vy-palette-cwd"};
    // Declared after the temporary folder, so it is destroyed first and the process has left the
    // folder before that is deleted.
    WorkingFolder inside(cwd.root());
    // The name is fixed, which is why the second creation in the same folder meets an existing
    // directory.
    const std::filesystem::path made = cwd.root() / "new-project";
    choose({Kind::CreateProject, {}});
    // The creation and the open run as jobs, so the files can be checked only after this wait.
    // Stopping here on failure keeps the later checks from reading a project that is not there.
    ASSERT_TRUE(opened(made)) << live.status();
    EXPECT_TRUE(std::filesystem::exists(made / "Cargo.toml"));
    // The launcher keeps the notes of both rounds, so the last one belongs to this creation.
    EXPECT_TRUE(std::filesystem::exists(made / "src/main.rs"));
    // The new folder opens right after its status line is set.
    EXPECT_EQ(launcher->statuses().back(), (russian ? "Создано " : "Created ") + made.string());
    choose({Kind::CreateProject, {}});
    // Only the lead-in follows the locale; the reason after the colon is the same English text in
    // both.
    const std::string failed = russian
                                   ? "Не удалось создать проект: project directory already exists"
                                   : "Create project failed: project directory already exists";
    ASSERT_TRUE(eventually([&] { return live.status() == failed; })) << live.status();
    // The failed creation leaves the project from the first one open.
    EXPECT_EQ(root(), made);
  }
}

TEST_F(PaletteActions, RestoreLastProjectCases) {
  struct Case {
    std::string saved_root;
    std::string english, russian;  // empty: the saved folder opens
  };
  const std::filesystem::path project = folder.mkdir("project");
  // A saved root of blanks only counts as no workspace. That differs from having no session at
  // all, which has a status text of its own.
  const std::vector<Case> cases = {
      {"   ", "No saved workspace", "Нет сохраненного workspace"},
      {folder.path("deleted").string(), "Saved workspace path is missing",
       "Путь к сохраненному workspace недоступен"},
      {project.string(), "", ""},
  };
  for (bool russian : {false, true}) {
    live.state->provider_settings.write()->locale = russian ? "ru-RU" : "en";
    for (const Case& c : cases) {
      // Stored anew before each choice, so every case restores its own saved root, each time with
      // an active file saved beside it.
      live.store_session(c.saved_root, std::string("src/main.rs"));
      choose({Kind::RestoreLastProject, {}});
      // An empty text marks the case that succeeds, where the opened folder is checked instead of
      // the status line.
      if (c.english.empty()) {
        EXPECT_TRUE(opened(project));
        EXPECT_FALSE(*live.state->active_file.read()) << "the saved active file is not used";
      } else {
        EXPECT_EQ(live.status(), russian ? c.russian : c.english);
      }
    }
  }
}

TEST_F(PaletteActions, OpenRecentCurrentFolderAndFile) {
  const std::filesystem::path recent = folder.mkdir("recent");
  folder.write_file("recent/src/main.rs", "fn main() {}\n");
  choose({Kind::OpenRecentWorkspace, recent.string()});
  ASSERT_TRUE(opened(recent));
  // The path is relative to the open workspace, so the recent folder must have finished opening
  // first.
  choose({Kind::OpenFile, "src/main.rs"});
  // The file is opened by a job, so the active file changes some time after the action returns.
  EXPECT_TRUE(eventually([&] { return *live.state->active_file.read() == "src/main.rs"; }));
  const std::filesystem::path here = folder.mkdir("here");
  WorkingFolder inside(here);
  choose({Kind::OpenCurrentDirectory, {}});
  // The working folder takes the place of the recent workspace that was open until now.
  EXPECT_TRUE(opened(here));
}

}  // namespace
}  // namespace vy::app::testing
