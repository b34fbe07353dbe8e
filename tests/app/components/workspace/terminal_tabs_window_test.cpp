// The terminal's tab strip in the workspace window at 1024 × 700 and 1440 × 900, in both
// languages, with 1 to 40 tabs: it never takes more than two rows, so the output keeps its room,
// the command input and "+" stay in view and take presses, and every tab can be reached.
#include <gtest/gtest.h>

#include <string>

#include "app/components/execution/execution_view.h"
#include "app/state/terminal_ops.h"
#include "support/temp_workspace.h"
#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

constexpr float kSlack = 0.5f;

bool inside(const ui::Bounds& inner, const ui::Bounds& outer) {
  return inner.left() >= outer.left() - kSlack && inner.right() <= outer.right() + kSlack &&
         inner.top() >= outer.top() - kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

class TerminalTabsWindow : public WorkspaceWindowTest,
                           public ::testing::WithParamInterface<const char*> {
 protected:
  ui::Bounds box(const std::string& id) {
    auto b = bounds(id);
    EXPECT_TRUE(b) << id;
    return b.value_or(ui::Bounds{});
  }
  std::size_t tab_count() { return state->terminal_tabs.read()->tabs.size(); }
  std::uint64_t active_id() { return state->terminal_tabs.read()->active_tab_id.value_or(0); }
  std::vector<std::uint64_t> tab_ids() {
    std::vector<std::uint64_t> ids;
    for (const TerminalTab& tab : state->terminal_tabs.read()->tabs) ids.push_back(tab.id);
    return ids;
  }
  // Wheels over the strip from its top until the tab's caption is inside it, then presses it.
  bool press_tab(std::uint64_t id) {
    const ui::Bounds strip = box("terminal-strip");
    const ui::Point over{strip.left() + strip.size.width / 2, strip.top() + strip.size.height / 2};
    const std::string selector = "tab-select-" + std::to_string(id);
    window->scroll_wheel(over, {0, 1000});
    for (int step = 0; step < 100; ++step) {
      auto tab = window->find_by_id(selector);
      if (tab && inside(tab->bounds, strip)) {
        window->click(tab->center());
        return active_id() == id;
      }
      window->scroll_wheel(over, {0, -1});
    }
    return false;
  }

  test::TempWorkspace ws{"vy-tabs"};
};

TEST_P(TerminalTabsWindow, TheStripTakesAtMostTwoRowsAndEveryTabCanBeReached) {
  set_workspace(ws.root());
  state->provider_settings.write()->locale = GetParam();
  *state->execution_visible.write() = true;
  for (const ui::Size size : {ui::Size{1024, 700}, ui::Size{1440, 900}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    state->terminal_tabs.write()->tabs.clear();
    (void)new_terminal_tab(*state);
    open(size);
    const float one_tab_output = box("execution-terminal").size.height;
    const float tab_height = box("terminal-tab-" + std::to_string(active_id())).size.height;
    for (const std::size_t count : {1, 6, 12, 20, 40}) {
      SCOPED_TRACE(std::to_string(count) + " tabs");
      while (tab_count() < count) (void)new_terminal_tab(*state);
      refresh();
      const ui::Bounds panel = box("execution-panel");
      const ui::Bounds output = box("execution-terminal");
      const ui::Bounds strip = box("terminal-strip");
      EXPECT_TRUE(inside(panel, ui::Bounds{{0, 0}, size}));
      EXPECT_LE(strip.size.height, 2 * tab_height + 4 + kSlack) << "two rows at most";
      EXPECT_GE(output.size.height, one_tab_output - tab_height - 4 - kSlack)
          << "the output keeps its room";
      EXPECT_TRUE(inside(box("terminal-input"), output));
      EXPECT_TRUE(inside(box("terminal-new"), panel));
      // The active tab, the newest, is in view.
      auto active = window->find_by_id("tab-select-" + std::to_string(active_id()));
      ASSERT_TRUE(active);
      EXPECT_TRUE(inside(active->bounds, strip));
    }
    // Every tab can be reached with the pointer, the first and the last among them.
    for (const std::uint64_t id : tab_ids()) EXPECT_TRUE(press_tab(id)) << id;
    // "+" and the command input take presses.
    const std::size_t before = tab_count();
    window->click(center_of("terminal-new"));
    EXPECT_EQ(tab_count(), before + 1);
    window->draw();
    window->click(center_of("terminal-input"));
    EXPECT_TRUE(workspace()
                    .execution.read(t.app())
                    .terminal_input()
                    .read(t.app())
                    .focus_handle()
                    .is_focused(window->window()));
    window.reset();
    view = {};
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, TerminalTabsWindow, ::testing::Values("en", "ru-RU"));

}  // namespace
}  // namespace vy::app
