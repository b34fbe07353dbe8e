// An application state over a private state folder and a recording job launcher, with a map view
// on it and a snapshot published the way the open and refresh jobs do.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/components/arch_map/arch_map_view.h"
#include "app/state/recording_launcher.h"

namespace vy::app::testing {

// Lays the snapshot out, then stores it and raises the graph revision (the jobs' order).
inline void publish_snapshot(AppState& state, const GraphSnapshot& snapshot) {
  state.map_layout.write()->sync_from_graph(snapshot);
  *state.graph_snapshot.write() = snapshot;
  raise_graph_revision(state);
}

inline void set_active_file(AppState& state, std::optional<std::string> path) {
  *state.active_file.write() = std::move(path);
}

inline void set_locale(AppState& state, std::string locale) {
  state.provider_settings.write()->locale = std::move(locale);
}

}  // namespace vy::app::testing
