#pragma once
// Reindexing the open workspace on request: the whole build again over its graph, then a fresh
// snapshot and map layout, the branch looked up again and "Reindexed". Fenced by the workspace
// generation it was started in: after another open it writes nothing.

#include <memory>
#include <stop_token>

#include "app/state/app_state.h"
#include "core/indexer/build.h"

namespace vy::app {

// `build_step` is the build's progress callback (WorkspaceJobOptions::build_step). With the folder
// gone the graph is kept and the status says so.
void reindex_workspace(const std::shared_ptr<AppState>& state, const ReindexWorkspaceJob& job,
                       std::stop_token stop = {}, const IndexProgress& build_step = {});

}  // namespace vy::app
