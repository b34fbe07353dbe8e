#include "app/state/reindex_job.h"

#include <filesystem>
#include <system_error>

#include "app/state/open_workspace_job.h"
#include "app/state/workspace_job_texts.h"
#include "app/state/workspace_ops.h"
#include "core/indexer/build.h"

namespace vy::app {

void reindex_workspace(const std::shared_ptr<AppState>& state, const ReindexWorkspaceJob& job,
                       std::stop_token stop, const IndexProgress& build_step) {
  const std::filesystem::path& root = job.index->root;
  // The graph is kept while the folder is gone; the watch reads it again once it is back. A link
  // at the root's path is followed, as the watch follows it.
  auto folder_gone = [&] {
    std::error_code error;
    if (std::filesystem::is_directory(std::filesystem::status(root, error))) return false;
    if (workspace_generation_is(*state, job.generation)) {
      set_status_string(*state, workspace_job_text(WorkspaceJobText::WorkspaceFolderGone,
                                                   job.russian, path_text(root)));
    }
    return true;
  };
  if (folder_gone()) return;
  // The build takes the index's turn: the watch's batches wait for it and then apply what changed
  // while it ran, so that nothing it read early lands over them.
  Status built = build_index(*state->runtime, *job.index, build_step, stop);
  if (!workspace_generation_is(*state, job.generation)) return;
  if (!built) {
    if (folder_gone()) return;
    set_status_string(*state, workspace_job_text(WorkspaceJobText::ReindexFailed, job.russian,
                                                 built.error().message()));
    return;
  }
  // The folder (or one above it) went while the files were read: what was read is not the
  // workspace's, and the watch reads it whole once a folder is at the path again.
  if (folder_gone()) return;
  // A watch's refresh that took a later snapshot publishes after this one.
  if (!publish_graph_of(*state, *job.index, job.generation)) return;
  refresh_git_branch(state);
  set_status(*state, workspace_job_text(WorkspaceJobText::Reindexed, job.russian));
}

}  // namespace vy::app
