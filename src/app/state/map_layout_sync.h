#pragma once
// The one place where the workspace jobs bring the architecture map's layout in line with a new
// graph snapshot, so the layout type can change without touching the jobs.

#include "app/state/app_state.h"
#include "core/graph/graph_records.h"

namespace vy::app {

// Under the write lock of map_layout: known nodes keep their place, new nodes get one, nodes no
// longer in the snapshot leave.
void sync_map_layout(AppState& state, const GraphSnapshot& snapshot);

}  // namespace vy::app
