/*
 * Creates a project on disk, reports the outcome in the status line and then starts opening it as
 * the workspace. The spawned form runs the same function as a runtime job, so both share one
 * success path and one failure path.
 */
#include "app/components/workspace/blank_project.h"

#include "app/components/workspace/workspace_texts.h"
#include "app/services/scaffold/new_project.h"
#include "app/state/workspace_ops.h"

namespace vy::app {

namespace tx = workspace_texts;

void create_blank_project(const std::filesystem::path& parent_dir, const std::string& project_name,
                          const std::shared_ptr<AppState>& state, bool is_russian) {
  Result<std::filesystem::path> created = create_project(parent_dir, project_name, "empty");
  // A failure ends here: the status carries the error's message, and the current workspace is left
  // as it was.
  if (!created) {
    set_status_string(
        *state, std::string(tx::kCreateProjectFailed.in(is_russian)) + created.error().message());
    return;
  }
  // The path is read for the status first, because the open below moves it out of the result.
  set_status_string(*state,
                    std::string(tx::kCreatedBlankProject.in(is_russian)) + path_text(*created));
  (void)start_open_workspace(state, std::move(*created));
}

TaskHandle spawn_create_blank_project(std::filesystem::path parent_dir, std::string project_name,
                                      std::shared_ptr<AppState> state, bool is_russian) {
  // The job outlives this call, so it owns its strings and a share of the state.
  return state->runtime->spawn("create_blank_project", [parent_dir = std::move(parent_dir),
                                                        project_name = std::move(project_name),
                                                        state, is_russian](std::stop_token) {
    create_blank_project(parent_dir, project_name, state, is_russian);
  });
}

}  // namespace vy::app
