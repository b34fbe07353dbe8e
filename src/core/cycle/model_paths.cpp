/*
 * Tests the form of the path first and then confines it below the root, so a malformed path is
 * refused before confinement starts.
 */
#include "core/cycle/model_paths.h"

#include "core/fs_context/path_confinement.h"
#include "core/git_ops/staging.h"

namespace vy {

Result<std::filesystem::path> check_model_write_path(const std::filesystem::path& root,
                                                     std::string_view path) {
  if (auto status = validate_edit_path(path); !status) return std::unexpected(status.error());
  return confine_write_path(root, path);
}

}  // namespace vy
