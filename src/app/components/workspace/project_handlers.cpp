// The project hub's and the project panel's actions.
#include <filesystem>
#include <system_error>

#include "app/components/workspace/workspace_view.h"
#include "app/state/workspace_ops.h"

namespace vy::app {

using namespace ui;

void WorkspaceView::spawn_open_folder_picker(Context<WorkspaceView>& cx) {
  *state->project_menu_open.write() = false;
  cx.notify();
  // With a workspace open the pick starts at its root; without one the picker chooses.
  std::optional<std::string> start = workspace_root_text(*state);
  start_folder_pick(std::move(start), FolderPickPurpose::OpenProject, cx);
}

void WorkspaceView::show_create_project_dialog(Context<WorkspaceView>& cx) {
  *state->project_menu_open.write() = false;
  *state->create_project_modal.write() = true;
  cx.notify();
}

void WorkspaceView::close_current_project(Context<WorkspaceView>& cx) {
  *state->project_menu_open.write() = false;
  confirm_unsaved_changes([state = state] { close_project(state); }, cx);
  cx.notify();
}

void WorkspaceView::open_recent_workspace(const std::string& entry, Context<WorkspaceView>& cx) {
  *state->project_menu_open.write() = false;
  std::filesystem::path folder(entry);
  std::error_code error;
  // A folder that is gone (or a file) is skipped without a word; the entry stays listed.
  if (std::filesystem::is_directory(folder, error)) {
    confirm_unsaved_changes(
        [state = state, folder = std::move(folder)] { start_open_workspace(state, folder); }, cx);
  }
  cx.notify();
}

}  // namespace vy::app
