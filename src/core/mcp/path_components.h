#pragma once
// Splitting a model's workspace-relative path: "/" and "\" both separate components.

#include <string_view>
#include <vector>

namespace vy {

inline constexpr std::string_view kGitWrite = "writes into .git are not allowed";

// The components between separators; empty ones and "." are dropped ("a\\./b/" gives a, b).
std::vector<std::string_view> split_path_components(std::string_view path);

// ".git" in any letter case.
bool is_git_name(std::string_view name);
// True when a component is ".git" in any letter case.
bool has_git_component(const std::vector<std::string_view>& components);

}  // namespace vy
