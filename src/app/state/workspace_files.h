#pragma once
// Reading and writing workspace files named by a language server, confined to the workspace: the
// path is checked for where it really leads (so an edit through a link that leads out is refused
// before anything is written), and the read and the write go through the confined open, which
// follows no link below the root.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/result.h"

namespace vy::app {

// Where a workspace-relative path really leads. Refused: an empty or absolute path, "." or ".."
// or empty components, NUL bytes, and a path whose existing part (links resolved) lies outside
// the canonical root.
Result<std::filesystem::path> confined_workspace_path(const std::filesystem::path& root,
                                                      std::string_view relative);

// The file's text; nullopt when it does not exist; an error when it is not a regular UTF-8 file
// or cannot be read.
Result<std::optional<std::string>> read_workspace_file(const std::filesystem::path& root,
                                                       std::string_view relative);

// Writes the text through a temporary file beside the target and a rename, creating missing
// folders; an existing file keeps its permissions. A link on the way is refused.
Status write_workspace_file(const std::filesystem::path& root, std::string_view relative,
                            std::string_view text);

}  // namespace vy::app
