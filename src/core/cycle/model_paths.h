#pragma once
// The checks every path that the model asks to write must pass (edit proposals, repair fixes):
// the edit path rule and the workspace confinement (no link leading out, no ".git", ".ostrel" or
// ".ostrel-staging" component in any letter case).

#include <filesystem>
#include <string_view>

#include "core/support/result.h"

namespace vy {

// The confined target below the root, or the first refusal.
Result<std::filesystem::path> check_model_write_path(const std::filesystem::path& root,
                                                     std::string_view path);

}  // namespace vy
