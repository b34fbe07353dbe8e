#pragma once
// The open documents of the editor, the active file and back/forward navigation through earlier
// active files.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/state/app_state.h"

namespace vy::app {

// Closes the document (refused with a status text while it has unsaved changes) and focuses its
// neighbour when it was active; the language-server close is sent for any path that is not dirty.
void close_file(const std::shared_ptr<AppState>& state, const std::string& path);

// Makes an open document the active one; "File is not open: " otherwise.
void set_active_file(const std::shared_ptr<AppState>& state, const std::string& path);

// Steps through earlier active files: the active one moves to the other stack.
void navigate_back(const std::shared_ptr<AppState>& state);
void navigate_forward(const std::shared_ptr<AppState>& state);

// Starts the open-file job for a workspace-relative path; "Cannot resolve " without a workspace.
void open_path(const std::shared_ptr<AppState>& state, const std::string& path);
// Records the cursor, then opens the path; the open job keeps that line and column.
void open_file_at(const std::shared_ptr<AppState>& state, const std::string& path,
                  std::uint32_t line, std::uint32_t column);
// A language server's location (UTF-16 column): the open job converts the column on the opened
// text's line to scalar values before it becomes the cursor. A path outside the workspace gives
// "Cannot resolve <path>".
void open_lsp_location(const std::shared_ptr<AppState>& state, const std::string& path,
                       std::uint32_t line, std::uint32_t utf16_column);
// Starts the reload-from-disk job; "Cannot resolve " without a workspace.
void start_file_reload(const std::shared_ptr<AppState>& state, const std::string& path);

// Stores `path` as the active file and records the change for navigation: the previous active file
// (when different) goes on top of the back stack and the forward stack is emptied. The open jobs
// and the state operations change the active file through this.
void change_active_file(AppState& state, std::optional<std::string> path);

}  // namespace vy::app
