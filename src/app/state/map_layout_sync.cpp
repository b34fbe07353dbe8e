/*
 * Updates the map layout from a snapshot within one statement-long write lock.
 */
#include "app/state/map_layout_sync.h"

namespace vy::app {

void sync_map_layout(AppState& state, const GraphSnapshot& snapshot) {
  state.map_layout.write()->sync_from_graph(snapshot);
}

}  // namespace vy::app
