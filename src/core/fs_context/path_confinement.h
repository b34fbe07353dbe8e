#pragma once
// The confinement of a path from the model, a proposal or a project file to the workspace: the
// lexical rule first, then the real location of every component that exists. The functions name
// the target; callers still open it through the confined open (confined_files.h), so a link
// swapped in after the check is not followed.

#include <filesystem>
#include <string_view>

#include "core/support/result.h"

namespace vy {

// Refuses "NUL bytes are not allowed in paths", "absolute paths are not allowed" (rooted, a drive
// letter and a colon, a share) and "parent traversal is not allowed" (a ".." component, with "/"
// and "\" both separating components). The empty path passes.
Status validate_relative_path(std::string_view path);

// The absolute target of `rel` below the workspace `root`: validate_relative_path, then every
// existing component resolved (links included) from the root's canonical form. A target whose real
// location is not under the canonical root, or a link that cannot be resolved, is refused with
// "path resolves outside the workspace". Components that do not exist yet are appended as written.
Result<std::filesystem::path> confine_read_path(const std::filesystem::path& root,
                                                std::string_view rel);

// confine_read_path, refusing also a ".git" component ("writes into .git are not allowed") and a
// ".ostrel" or ".ostrel-staging" one ("writes into the IDE's own folders are not allowed"), in any
// letter case, in the path as written or where it resolves.
Result<std::filesystem::path> confine_write_path(const std::filesystem::path& root,
                                                 std::string_view rel);

}  // namespace vy
