#pragma once
// The architecture check: would the workspace, with a set of changes laid over it, break one of the
// dependency rules of its vy-ide.toml? It builds a private graph of the project as it would be
// after the changes (the files on disk, those the changes write, less those they delete), with
// imports resolved as the index resolves them, and looks at direct file-to-file imports and the
// kinds of symbols each file holds.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs_context/staged_change.h"
#include "core/support/result.h"

namespace vy {

class GraphLanguages;

struct ArchitectureCheckRequest {
  std::filesystem::path workspace_root;
  std::string locale;                 // for the violation message only
  std::vector<StagedChange> changes;  // files written (`contents`) or deleted (`delete_file`)
};

// Success when no rule is broken (or there are none). Errors: the root's canonicalisation error,
// the rule file's error, or the "architecture-violation" message naming the first broken rule. A
// file that cannot be read or parsed is logged and kept as a file without symbols.
Status check_architecture(const ArchitectureCheckRequest& request);
Status check_architecture(const ArchitectureCheckRequest& request, const GraphLanguages& languages);

// True when a component of the path is ".git", "dist", ".next", "build", "target", "node_modules"
// or one of the IDE's own folders (exact, case-sensitive). The check's walk asks it of the part
// below the root.
bool is_arch_walk_skipped(const std::filesystem::path& path);

}  // namespace vy
