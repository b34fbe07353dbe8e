#pragma once
// The module summary read from a file walk, so that the parser and the summary share one walk of
// one tree.

#include <string_view>

#include <tree_sitter/api.h>

#include "core/code_model/module_summary.h"
#include "core/parsing/typescript/internal/file_walk.h"
#include "core/parsing/typescript/internal/syntax.h"

namespace vy::typescript {

// `facts` must come from a walk with TypeScript declarations (for the import statements),
// constants, routes and use calls, its registrations as walked (handlers not yet renamed).
ModuleSummary module_summary_of(TSNode root, std::string_view text, const syntax::Source& source,
                                const walk::FileFacts& facts);

}  // namespace vy::typescript
