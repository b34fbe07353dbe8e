// The window's palette actions and the closing of the top-most modal layer.
#include "app/components/palette/palette_actions.h"
#include "app/components/workspace/workspace_view.h"
#include "app/state/workspace_ops.h"

namespace vy::app {

using namespace ui;

namespace {

// Clears the flag when set; returns whether it was.
bool clear_if_set(RwLock<bool>& flag) {
  if (!*flag.read()) return false;
  *flag.write() = false;
  return true;
}

// The query line takes the focus while the palette is shown and gives it back when it closes.
void hand_focus_to_palette(WorkspaceView& view, App& app, bool shown) {
  if (view.window == nullptr) return;
  view.palette.update(app, [&](CommandPaletteView& palette, Context<CommandPaletteView>&) {
    if (shown) {
      palette.focus_query(*view.window);
    } else {
      palette.return_focus(*view.window);
    }
  });
}

}  // namespace

void WorkspaceView::toggle_palette(Context<WorkspaceView>& cx) {
  // The unsaved-changes modal keeps the focus until it is answered.
  if (unsaved_prompt) return;
  const bool open = *state->palette_open.read();
  *state->palette_open.write() = !open;
  if (!open) forget_palette_closed_status(*state);
  hand_focus_to_palette(*this, cx.app(), !open);
  cx.notify();
}

void WorkspaceView::dismiss_top_modal(Context<WorkspaceView>& cx) {
  // The order the layers are drawn in, top-most first; the two assistant dialogs close together.
  if (unsaved_prompt) {
    cancel_unsaved(cx);
    return;
  }
  if (*state->chat_history_modal.read() || *state->model_picker_modal.read()) {
    *state->chat_history_modal.write() = false;
    *state->model_picker_modal.write() = false;
  } else if (clear_if_set(state->profile_modal)) {
    clear_password_input(cx);
  } else if (!clear_if_set(state->create_project_modal) &&
             !clear_if_set(state->open_project_modal)) {
    if (*state->settings_visible.read()) {
      toggle_settings_panel(*state);
    } else if (*state->palette_open.read()) {
      set_palette_open(*state, false);
      hand_focus_to_palette(*this, cx.app(), false);
    } else {
      return;
    }
  }
  cx.notify();
}

}  // namespace vy::app
