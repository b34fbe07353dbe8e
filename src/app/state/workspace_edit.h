#pragma once
// Applying a language server's workspace edit to the workspace's files and open buffers: every
// target must be a file below the workspace root, every document's new text is computed (from its
// open buffer, else from disk) before anything is written, and each file is written whole.

#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "core/lsp/lsp_types.h"

namespace vy::app {

// The workspace paths written, in the order written. With "documentChanges" present, "changes"
// is ignored. Fails with "no workspace opened", "workspace edit target is outside the workspace:
// <uri>", a read error or an edit error (nothing written), or a write error (the documents before
// it stay written).
Result<std::vector<std::string>> apply_workspace_edit(AppState& state,
                                                      const lsp::WorkspaceEdit& edit);

}  // namespace vy::app
