// The centre switch, the settings modal's flag and the three panel border drags. Sizes and drags
// belong to the view (not saved); a drag ends on a left release anywhere.
#include <algorithm>

#include "app/components/workspace/workspace_view.h"
#include "app/state/workspace_ops.h"

namespace vy::app {

using namespace ui;

namespace {

inline constexpr float kExplorerMin = 160, kExplorerMax = 600;
inline constexpr float kAssistantMin = 320, kAssistantMax = 700;
inline constexpr float kExecutionMin = 140, kExecutionMax = 520;

float clamp_size(float size, float low, float high) {
  return std::min(std::max(size, low), high);
}

}  // namespace

void WorkspaceView::show_editor_view(Context<WorkspaceView>& cx) {
  if (*state->architecture_visible.read()) *state->architecture_visible.write() = false;
  cx.notify();
}

void WorkspaceView::show_architecture_view(Context<WorkspaceView>& cx) {
  if (!*state->architecture_visible.read()) *state->architecture_visible.write() = true;
  cx.notify();
}

void WorkspaceView::toggle_settings_modal(Context<WorkspaceView>& cx) {
  toggle_settings_panel(*state);
  cx.notify();
}

void WorkspaceView::begin_explorer_resize(float x, Context<WorkspaceView>& cx) {
  explorer_drag = PanelDrag{x, explorer_width};
  cx.notify();
}

void WorkspaceView::begin_assistant_resize(float x, Context<WorkspaceView>& cx) {
  assistant_drag = PanelDrag{x, assistant_width};
  cx.notify();
}

void WorkspaceView::begin_execution_resize(float y, Context<WorkspaceView>& cx) {
  execution_drag = PanelDrag{y, execution_height};
  cx.notify();
}

void WorkspaceView::on_panel_resize_drag(Point pointer, Context<WorkspaceView>& cx) {
  // Each size follows the whole movement since its press, never the sum of the steps.
  if (explorer_drag) {
    explorer_width =
        clamp_size(explorer_drag->start_size + pointer.x - explorer_drag->start_position,
                   kExplorerMin, kExplorerMax);
  }
  if (assistant_drag) {
    assistant_width =
        clamp_size(assistant_drag->start_size - (pointer.x - assistant_drag->start_position),
                   kAssistantMin, kAssistantMax);
  }
  if (execution_drag) {
    execution_height =
        clamp_size(execution_drag->start_position - pointer.y + execution_drag->start_size,
                   kExecutionMin, kExecutionMax);
  }
  if (explorer_drag || assistant_drag || execution_drag) cx.notify();
}

void WorkspaceView::end_panel_resize(Context<WorkspaceView>& cx) {
  if (!explorer_drag && !assistant_drag && !execution_drag) return;
  explorer_drag.reset();
  assistant_drag.reset();
  execution_drag.reset();
  cx.notify();
}

}  // namespace vy::app
