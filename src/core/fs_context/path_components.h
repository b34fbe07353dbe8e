#pragma once
// Splitting a model's workspace-relative path ("/" and "\" both separate components), and the
// folders that no write the model asks for may enter.

#include <span>
#include <string_view>
#include <vector>

#include "core/support/result.h"

namespace vy {

inline constexpr std::string_view kGitWrite = "writes into .git are not allowed";
inline constexpr std::string_view kIdeFolderWrite =
    "writes into the IDE's own folders are not allowed";

// The components between separators; empty ones and "." are dropped ("a\\./b/" gives a, b).
std::vector<std::string_view> split_path_components(std::string_view path);

// ".git" in any letter case.
bool is_git_name(std::string_view name);

// The refusal of a model's write whose components include ".git" (kGitWrite) or one of the IDE's
// own folders, ".ostrel" or ".ostrel-staging" (kIdeFolderWrite), in any letter case and at any
// depth.
Status check_write_components(std::span<const std::string_view> components);

}  // namespace vy
