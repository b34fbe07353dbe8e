#include "app/state/reindex_job.h"

#include <utility>

#include "app/state/map_layout_sync.h"
#include "app/state/open_workspace_job.h"
#include "app/state/workspace_job_texts.h"
#include "app/state/workspace_ops.h"
#include "core/indexer/build.h"

namespace vy::app {

void reindex_workspace(const std::shared_ptr<AppState>& state, const ReindexWorkspaceJob& job,
                       std::stop_token stop) {
  Status built = build_index(*state->runtime, *job.index, {}, stop);
  if (!workspace_generation_is(*state, job.generation)) return;
  if (!built) {
    set_status_string(*state, workspace_job_text(WorkspaceJobText::ReindexFailed, job.russian,
                                                 built.error().message()));
    return;
  }
  GraphSnapshot snapshot = load_graph_snapshot(*job.index);
  if (!workspace_generation_is(*state, job.generation)) return;
  sync_map_layout(*state, snapshot);
  *state->graph_snapshot.write() = std::move(snapshot);
  raise_graph_revision(*state);
  raise_ui_revision(*state);
  raise_tree_revision(*state);
  raise_ui_revision(*state);
  refresh_git_branch(state);
  set_status(*state, workspace_job_text(WorkspaceJobText::Reindexed, job.russian));
}

}  // namespace vy::app
