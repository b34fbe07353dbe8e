// The main window's options and its placeholder root view, drawn headless.
#include <gtest/gtest.h>

#include <cmath>

#include "app/assets/embedded_asset_source.h"
#include "app/assets/theme_palette.h"
#include "app/components/workspace/workspace_view.h"
#include "app/main/run_app.h"
#include "app/state/app_state.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app {
namespace {

// A fresh AppState over an empty state folder of its own.
class StateFixture : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, and this order matters: the folder must exist
  // before its path goes into the environment, and the variable must be set before load_app_state
  // runs. Destruction goes the other way, so the fixture lets go of the state before the folder
  // object.
  test::TempWorkspace state_dir_{"vy-window-state"};
  test::ScopedEnv env_;
  // The comma operator runs set() as part of member initialisation and then yields true, which
  // puts the variable in place without a constructor body.
  bool env_set_ = (env_.set("OSTREL_STATE_DIR", state_dir_.root().string()), true);
  std::shared_ptr<AppState> state_ =
      load_app_state(std::make_shared<Runtime>(1), unwired_job_launcher(),
                     std::make_shared<MemoryCredentialStore>());
};

TEST(MainWindow, OptionsAre1440By900AtLeast1024By700Centred) {
  const ui::WindowOptions options = main_window_options();
  EXPECT_EQ(options.size.width, 1440);
  EXPECT_EQ(options.size.height, 900);
  EXPECT_EQ(options.min_size.width, 1024);
  EXPECT_EQ(options.min_size.height, 700);
  EXPECT_TRUE(options.centered);
  EXPECT_EQ(options.title, "Ostrel");
}

using MainWindowRun = StateFixture;
TEST_F(MainWindowRun, RunAppOpensOneMainWindowWithTheWorkspaceView) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  run_app(t.app(), state_);
  // An ASSERT, since front() on an empty list would be undefined behaviour.
  ASSERT_EQ(t.app().windows().size(), 1u);
  ui::Window& window = *t.app().windows().front();
  EXPECT_EQ(window.options().size.width, 1440);
  window.draw();
  ASSERT_NE(window.root_element(), nullptr);
}

// The order of the whole key map is pinned by index: 0 to 19 for the text input, 20 to 48 for the
// code input, 49 to 57 for bindings without a context. Adding or removing a binding shifts the
// later ones, so the counts and indices here must move with it.
TEST_F(MainWindowRun, RunAppBindsTheTextInputKeysThenTheCodeInputKeys) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  run_app(t.app(), state_);
  const auto& bindings = t.app().key_map().bindings();
  // Stops the test before the loops index up to 48 in a shorter list.
  ASSERT_GE(bindings.size(), 20u + 29u);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(bindings[i].context, "VyTextInput") << i;
  for (std::size_t i = 20; i < 49; ++i) EXPECT_EQ(bindings[i].context, "VyCodeInput") << i;
  EXPECT_EQ(bindings[0].action, "vy_text_input::Backspace");
  EXPECT_EQ(bindings[48].action, "vy_code_input::PrevTab");
  // The editor's review keys and then the workspace's, without a key context, come last.
  ASSERT_EQ(bindings.size(), 58u);
  // These nine are six review keys, 49 to 54, and three workspace keys, 55 to 57.
  for (std::size_t i = 49; i < 58; ++i) EXPECT_EQ(bindings[i].context, "") << i;
  EXPECT_EQ(bindings[49].action, "vy_editor_review::PrevReviewHunk");
  EXPECT_EQ(bindings[54].action, "vy_editor_review::ToggleReviewHunkCollapse");
  EXPECT_EQ(bindings[55].action, "vy_workspace::TogglePalette");
  EXPECT_EQ(bindings[57].action, "vy_workspace::ClosePalette");
}

using WorkspaceWindow = StateFixture;
TEST_F(WorkspaceWindow, ShowsTheProjectHubOnTheThemeBackground) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  // The builder reads state_ through this, which is sound because the window is a local and is
  // gone before the fixture.
  ui::TestWindow w(t, {1240, 760}, [this](ui::Window& window, ui::App& app) {
    return ui::AnyView(WorkspaceView::create(window, app, state_));
  });
  w.render();
  EXPECT_TRUE(w.find_by_text("Open or create a project"));
  const ui::Rgba corner = w.pixel(5, 5);
  const ui::Rgba bg = ui::rgb(kDarkPalette.bg_panel);
  // The tolerance leaves room for colour rounding between the palette value and the drawn pixel.
  EXPECT_NEAR(corner.r, bg.r, 0.01);
  EXPECT_NEAR(corner.g, bg.g, 0.01);
  EXPECT_NEAR(corner.b, bg.b, 0.01);
}

}  // namespace
}  // namespace vy::app
