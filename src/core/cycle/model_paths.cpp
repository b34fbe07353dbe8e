#include "core/cycle/model_paths.h"

#include <string>

#include "core/git_ops/staging.h"
#include "core/mcp/tool_guard.h"
#include "core/support/unicode.h"

namespace vy {

namespace {

bool names_ide_folder(std::string_view path) {
  const std::string key = staging_key(path);
  std::size_t start = 0;
  for (bool first = true; start <= key.size(); first = false) {
    const std::size_t end = std::min(key.find('/', start), key.size());
    const std::string name = ascii_lowercase(std::string_view(key).substr(start, end - start));
    if (name == ".ostrel-staging" || (first && name == ".ostrel")) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Result<std::filesystem::path> check_model_write_path(const std::filesystem::path& root,
                                                     std::string_view path) {
  if (auto status = validate_edit_path(path); !status) return std::unexpected(status.error());
  if (names_ide_folder(path))
    return fail("writes into the IDE's own folders are not allowed: " + std::string(path));
  return confine_write_path(root, path);
}

}  // namespace vy
