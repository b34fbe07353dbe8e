// Border drags: each size follows the pointer within its clamps, the resize cursor stays while the
// drag runs, and a left release anywhere ends it.
#include <gtest/gtest.h>

#include "workspace_window_fixture.h"

namespace vy::app {
namespace {

using testing::WorkspaceWindowTest;

// Drives the resize handles of the workspace window with synthetic mouse events and checks both
// the stored and the drawn sizes. SetUp prepares the state before the window opens, so the first
// drawing already has a workspace folder and the execution panel with its handle. The tests then
// press at a handle's centre, move and release, and read the view's size fields, its drag fields
// and the window's cursor.
class PanelDrags : public WorkspaceWindowTest {
 protected:
  void SetUp() override {
    WorkspaceWindowTest::SetUp();
    set_workspace(folder.path());
    *state->execution_visible.write() = true;
    // Wide enough that the centre keeps its minimum at every clamp: the drawn sizes are the
    // stored ones (a narrower window draws the side columns narrower, see Composition).
    open({1920, 1080});
  }
};

// The expected values count from the start sizes. The explorer starts at 256: +40 gives 296, and
// -250 would give 6, which the clamp raises to 160. The assistant grows leftwards from 368: -30
// gives 398, and +300 would give 68, raised to 320.
TEST_F(PanelDrags, SizesFollowThePointerWithinTheirClamps) {
  struct Case {
    const char* handle;
    float dx, dy;
    float WorkspaceView::*size;
    float expected;
    const char* region;
  };
  const Case cases[] = {
      {"explorer-handle", 1000, 0, &WorkspaceView::explorer_width, 600, "explorer-column"},
      {"explorer-handle", -250, 0, &WorkspaceView::explorer_width, 160, "explorer-column"},
      {"explorer-handle", 40, 0, &WorkspaceView::explorer_width, 296, "explorer-column"},
      {"assistant-handle", 300, 0, &WorkspaceView::assistant_width, 320, "assistant"},
      {"assistant-handle", -1000, 0, &WorkspaceView::assistant_width, 700, "assistant"},
      {"assistant-handle", -30, 0, &WorkspaceView::assistant_width, 398, "assistant"},
      {"execution-handle", 0, -600, &WorkspaceView::execution_height, 520, "execution-slot"},
      {"execution-handle", 0, 230, &WorkspaceView::execution_height, 140, "execution-slot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.handle) + " " + std::to_string(c.dx + c.dy));
    // The previous case leaves its size changed, so all three go back to their start before the
    // handle is looked up.
    with_view([](WorkspaceView& v, ui::Context<WorkspaceView>& cx) {
      v.explorer_width = kExplorerStartWidth;
      v.assistant_width = kAssistantStartWidth;
      v.execution_height = kExecutionStartHeight;
      cx.notify();
    });
    const ui::Point from = center_of(c.handle);
    window->mouse_down(from);
    window->mouse_move({from.x + c.dx, from.y + c.dy}, true);
    window->mouse_up({from.x + c.dx, from.y + c.dy});
    EXPECT_FLOAT_EQ(workspace().*c.size, c.expected);
    auto box = bounds(c.region);
    ASSERT_TRUE(box);
    // A case moves along one axis only; a vertical move is measured by the region's height.
    EXPECT_FLOAT_EQ(c.dy != 0 ? box->size.height : box->size.width, c.expected);
  }
}

TEST_F(PanelDrags, TheCursorStaysAndAReleaseAwayFromTheHandleEndsTheDrag) {
  const ui::Point from = center_of("execution-handle");
  window->mouse_down(from);
  // The pointer leaves the handle sideways too, so the cursor checked next comes from the drag,
  // not from what lies under the pointer.
  window->mouse_move({from.x + 300, 100}, true);
  EXPECT_EQ(window->cursor(), ui::Cursor::ResizeRow);
  window->mouse_up({from.x + 300, 100});
  EXPECT_FALSE(workspace().execution_drag);
  window->mouse_move({from.x, from.y - 200});
  EXPECT_FLOAT_EQ(workspace().execution_height, 520);
  EXPECT_NE(window->cursor(), ui::Cursor::ResizeRow);

  const ui::Point explorer = center_of("explorer-handle");
  window->mouse_down(explorer);
  window->mouse_move({explorer.x + 10, 600}, true);
  EXPECT_EQ(window->cursor(), ui::Cursor::ResizeColumn);
  // Released outside the window.
  window->mouse_up({-50, -50});
  EXPECT_FALSE(workspace().explorer_drag);
}

TEST_F(PanelDrags, APressWithoutMovementKeepsTheSizeAndMovesAloneDoNotRedraw) {
  const ui::Point from = center_of("assistant-handle");
  // Press and release at one point: the width must stay at its start value of 368.
  window->click(from);
  EXPECT_FLOAT_EQ(workspace().assistant_width, 368);
  const std::uint64_t renders = window->render_count(view.id());
  window->mouse_move({700, 500});
  EXPECT_EQ(window->render_count(view.id()), renders);
}

}  // namespace
}  // namespace vy::app
