#pragma once
// Applying a language server's workspace edit to the workspace's files and open buffers, whole or
// not at all: every target must be a file below the workspace root, every document's new text is
// computed (from its open buffer, else from disk) and every target checked before anything is
// written, and a write that fails puts back the files written before it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state/app_state.h"
#include "core/lsp/lsp_types.h"

namespace vy::app {

// The workspace paths written, in the order written. With "documentChanges" present, "changes"
// is ignored. Every target's write turn is held from the first look at it to the last write.
//
// Before the first write every target is checked: a regular file (or none yet) this process may
// write, and, when it is open, a buffer not edited since the edit was asked for (`asked`: the
// buffers then, where a buffer opened later must hold its file's bytes; none: since its text was
// taken here) over a file not changed on disk since the buffer was read or saved. Edited means
// another text: a new revision of the same bytes is not an edit. A write that fails puts back the
// files already written (their earlier bytes; a file the edit made is removed), and the buffers are
// updated only once every file is written. Fails with "no workspace opened", "workspace edit target
// is outside the workspace: <uri>", an edit error, or, in the UI's language, a text that names the
// file and the cause and says that no file was changed.
Result<std::vector<std::string>> apply_workspace_edit(AppState& state,
                                                      const lsp::WorkspaceEdit& edit,
                                                      const AskedBuffers* asked = nullptr);

// The open buffers as they are now, to pass as `asked` once the server has the edit's question.
AskedBuffers asked_buffers(AppState& state);

}  // namespace vy::app
