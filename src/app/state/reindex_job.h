#pragma once
// Reindexing the open workspace on request: the whole build again over its graph, then a fresh
// snapshot and map layout, the branch looked up again and "Reindexed". Fenced by the workspace
// generation it was started in: after another open it writes nothing.

#include <memory>
#include <stop_token>

#include "app/state/app_state.h"

namespace vy::app {

void reindex_workspace(const std::shared_ptr<AppState>& state, const ReindexWorkspaceJob& job,
                       std::stop_token stop = {});

}  // namespace vy::app
