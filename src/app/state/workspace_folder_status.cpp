/*
 * Turns the watch's report about the workspace folder into a status line in the UI's language,
 * dropping reports from a workspace generation that is no longer current.
 */
#include "app/state/workspace_folder_status.h"

#include "app/state/open_workspace_job.h"
#include "app/state/workspace_job_texts.h"

namespace vy::app {

void report_workspace_folder_change(AppState& state, std::uint64_t generation,
                                    const std::filesystem::path& root, FileChangeKind kind) {
  if (kind == FileChangeKind::Modified || !workspace_generation_is(state, generation)) return;
  // Modified has returned above, so whatever is not Removed is reported as indexed.
  const WorkspaceJobText text = kind == FileChangeKind::Removed
                                    ? WorkspaceJobText::WorkspaceFolderGone
                                    : WorkspaceJobText::Indexed;
  set_status_string(state, workspace_job_text(text, ui_locale_is_russian(state), path_text(root)));
}

}  // namespace vy::app
