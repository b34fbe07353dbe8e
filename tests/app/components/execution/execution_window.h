// The execution panel in a headless window of its slot's size (1440 × 240), over a state whose
// terminal commands run in real bash.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/assets/theme_palette.h"
#include "app/components/execution/execution_view.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/recording_launcher.h"
#include "app/state/terminal/terminal_test_support.h"
#include "support/temp_workspace.h"
#include "ui/platform/qt/test_window.h"

namespace vy::app::testing {

// Drives an ExecutionView through simulated mouse and keyboard input and reads back what was drawn
// or what the state holds. A test opens the workspace if it needs one, then calls show(), which
// must come before any helper that touches the view or window. Lookups see the last drawn frame,
// so a change in the state needs another draw before it can be found.
class ExecutionWindowTest : public ::testing::Test, protected StateFixture {
 protected:
  void SetUp() override {
    t.app().set_asset_source(make_embedded_asset_source());
    ASSERT_TRUE(bind_text_input_keys(t.app()));
  }

  void open_workspace() { open_workspace_root(*state, ws.root()); }
  void show(ui::Size size = {1440, 240}) {
    // The factory runs while the new window is being built, so view is already set when the first
    // frame is drawn.
    window = std::make_unique<ui::TestWindow>(t, size, [this](ui::Window& w, ui::App& app) {
      view = ExecutionView::create(w, app, state);
      return ui::AnyView(view);
    });
    window->draw();
  }
  const ExecutionView& panel() { return view.read(t.app()); }
  const ThemePalette& palette() { return theme_palette(*state->theme_mode.read()); }
  std::string input_text() { return panel().terminal_input().read(t.app()).content(); }
  bool input_focused() {
    return panel().terminal_input().read(t.app()).focus_handle().is_focused(window->window());
  }
  bool shows(const std::string& s) { return window->find_by_text(s).has_value(); }
  // A missing element is recorded as a failure but does not stop the test: the caller gets a
  // default ElementInfo and carries on with that.
  ui::ElementInfo text(const std::string& s) {
    auto e = window->find_by_text(s);
    EXPECT_TRUE(e) << s;
    return e.value_or(ui::ElementInfo{});
  }
  ui::ElementInfo element(const std::string& id) {
    auto e = window->find_by_id(id);
    EXPECT_TRUE(e) << id;
    return e.value_or(ui::ElementInfo{});
  }
  void press(const std::string& id) { window->click(element(id).center()); }
  // The first click is an ordinary one. The second press is dispatched by hand because it has to
  // carry a click count of 2, and is then released at the same point.
  void double_press(ui::Point p) {
    window->click(p);
    window->window().dispatch_mouse_down(ui::MouseDownEvent{ui::MouseButton::Left, p, {}, 2});
    window->mouse_up(p);
  }
  // Types the command into the terminal input and presses Enter.
  void enter_command(const std::string& command) {
    window->click(element("terminal-input").center());
    window->type(command);
    window->key("enter");
  }
  // Waits for the active tab's run to end, then draws as the workspace's refresh loop would.
  void wait_idle() {
    // A timeout here ends only this helper, so the draw is skipped but the calling test goes on.
    ASSERT_TRUE(t.run_until([&] { return !active_tab(*state).running; }, std::chrono::seconds(60)));
    window->draw();
  }
  std::string root_text() const { return ws.root().string(); }

  // Members are destroyed in reverse order: the window first, then the view, then the app both
  // depend on, and the workspace directory last.
  test::TempWorkspace ws{"vy-exec"};
  ui::TestApp t;
  ui::Entity<ExecutionView> view;
  std::unique_ptr<ui::TestWindow> window;
};

}  // namespace vy::app::testing
