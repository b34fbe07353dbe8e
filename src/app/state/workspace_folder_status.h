#pragma once
// What the status line says of the open workspace's folder as its watch sees it: "Workspace folder
// {} is gone" while the folder is not there (the graph is kept), "Indexed {}" once a folder of that
// path is there again and indexed.

#include <cstdint>
#include <filesystem>

#include "app/state/app_state.h"
#include "core/indexer/watch.h"

namespace vy::app {

// For the watch's report of the root itself (GraphChangeCallback: Removed when the folder went,
// Created once it is back and indexed); nothing for Modified, or once the workspace generation
// moved on.
void report_workspace_folder_change(AppState& state, std::uint64_t generation,
                                    const std::filesystem::path& root, FileChangeKind kind);

}  // namespace vy::app
