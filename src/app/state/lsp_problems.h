#pragma once
// One language server's published diagnostics for one file, merged into the problems list.

#include <string_view>
#include <vector>

#include "app/state/app_state.h"
#include "core/lsp/lsp_types.h"

namespace vy::app {

// Stores the diagnostics under "<language>:<path>" in lsp_diagnostics, then replaces the problems
// of that file and source ("lsp:" + language) with one problem per diagnostic, sorts the list
// stably by file, line and column and rewrites the file set and the summary. Language and path
// are normalized. A problem's column is the editor's (scalar values), converted from the server's
// UTF-16 column on that line of the file's open buffer, else of the file on disk. The UI revision
// is left to the caller.
void set_lsp_problems(AppState& state, std::string_view language, std::string_view path,
                      const std::vector<lsp::Diagnostic>& diagnostics);

}  // namespace vy::app
