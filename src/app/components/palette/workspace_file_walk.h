#pragma once
// Every file of the workspace for the palette: depth-first, a folder's sub-folders (by name in byte
// order) before its own files (likewise), workspace-relative with "/" between names ("\" stays part
// of a name). Folders named .git, dist, .next, build, target, node_modules, .ostrel or
// .ostrel-staging (exactly) are left out with everything below them, and so are files of those
// names; only names below the root are tested. Links to folders are followed, and a folder already
// entered (same device and inode) is not entered again, so link cycles end.

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vy::app {

bool is_skipped_palette_name(std::string_view name);

// Appends the files below `folder` to `out`, each relative to `root` (the whole path when it is not
// below it). A folder that cannot be listed, or an entry that cannot be read, adds nothing. A stop
// request ends the walk early (what was found stays in `out`).
void collect_workspace_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                             std::vector<std::string>& out, std::stop_token stop = {});

}  // namespace vy::app
