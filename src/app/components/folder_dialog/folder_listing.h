#pragma once
// The subfolders of one folder, for the folder dialog. It reads the disk, so the dialog runs it
// off the UI thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vy::app {

enum class FolderListingProblem {
  Missing,     // nothing is there, or it is not a folder
  Unreadable,  // it is a folder, but its entries cannot be read
};

// The names of the folder's subfolders (links to folders count), sorted by name with ASCII
// letters folded, then byte for byte.
std::expected<std::vector<std::string>, FolderListingProblem> list_subfolders(
    const std::filesystem::path& folder);

// Where the dialog starts: `start` ("~" and "~/..." are the home folder) when it names a folder,
// else the home folder. Absolute and lexically normal.
std::filesystem::path dialog_start_folder(const std::optional<std::string>& start);

// The folder a typed path names, relative ones taken from `shown`; "~" and "~/..." are the home
// folder. Absolute and lexically normal, without a trailing "/" (except the root).
std::filesystem::path resolve_typed_folder(std::string_view typed,
                                           const std::filesystem::path& shown);

}  // namespace vy::app
