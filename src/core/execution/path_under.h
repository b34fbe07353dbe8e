#pragma once
// Where a path lies relative to a root, by components (nothing on disk is read).

#include <filesystem>
#include <optional>

namespace vy {

// The part of `path` below `root` (empty for the root itself), or nullopt when it does not lie
// under the root. A trailing separator of either does not count.
std::optional<std::filesystem::path> path_under(const std::filesystem::path& root,
                                                const std::filesystem::path& path);

}  // namespace vy
