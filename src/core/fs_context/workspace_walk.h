#pragma once
// The recursive workspace walk shared by the index build, the re-index pass and the architecture
// check: depth first in directory-listing order, symbolic links neither followed nor yielded,
// unreadable entries skipped silently.

#include <filesystem>
#include <functional>

namespace vy {

// `prune(path, is_directory)`: drop the entry, and for a folder everything below it.
// `visit(path)`: called for every remaining entry that is neither a folder nor a symbolic link.
// Paths are `root` joined with the entry's components below it. The root itself is offered to
// `prune` first; a root that is a symbolic link to a folder is walked where it leads.
void walk_workspace_files(const std::filesystem::path& root,
                          const std::function<bool(const std::filesystem::path&, bool)>& prune,
                          const std::function<void(const std::filesystem::path&)>& visit);

}  // namespace vy
