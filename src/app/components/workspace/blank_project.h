#pragma once
// The background job behind the create-project dialog: a project from the "empty" template in the
// parent folder, opened as the workspace on success. Its texts keep the language of its start.

#include <filesystem>
#include <memory>
#include <string>

#include "app/state/app_state.h"

namespace vy::app {

// Runs on the calling thread: "Created blank project <path>" and the open of the new folder, or
// "Create project failed: <reason>" with nothing opened.
void create_blank_project(const std::filesystem::path& parent_dir, const std::string& project_name,
                          const std::shared_ptr<AppState>& state, bool is_russian);

// Starts create_blank_project on the state's runtime.
TaskHandle spawn_create_blank_project(std::filesystem::path parent_dir, std::string project_name,
                                      std::shared_ptr<AppState> state, bool is_russian);

}  // namespace vy::app
