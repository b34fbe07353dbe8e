#pragma once
// The text under which the graph knows a file: its path below the workspace root (whole components
// compared; the whole path when it lies elsewhere), lossily decoded, every backslash turned into
// "/". No other normalisation: "." and ".." stay, case is kept.

#include <filesystem>
#include <string>

namespace vy {

std::string workspace_relative_key(const std::filesystem::path& root,
                                   const std::filesystem::path& path);

}  // namespace vy
