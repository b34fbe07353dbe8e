// Confinement of a model's path to the workspace: the lexical rules, then the real location of
// every component that exists, resolved one step at a time from the canonical root, so a link at
// any depth that leads out (or cannot be resolved at all) is caught.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/fs_context/path_filters.h"
#include "core/mcp/path_components.h"
#include "core/mcp/tool_guard.h"
#include "core/support/file_text.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOutside = "path resolves outside the workspace";

bool is_within(const fs::path& path, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

Result<fs::path> confine(const fs::path& root, std::string_view rel, bool for_write) {
  if (auto status = validate_relative_path(rel); !status) return std::unexpected(status.error());
  const std::vector<std::string_view> components = split_path_components(rel);
  if (for_write && has_git_component(components)) return fail(std::string(kGitWrite));

  std::error_code error;
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return fail(io_error_text(error.value()));

  fs::path target = canonical_root;
  std::size_t i = 0;
  for (; i < components.size(); ++i) {
    fs::path next = target / components[i];
    const fs::file_status status = fs::symlink_status(next, error);
    // Not there (or below a file): the rest is created, not resolved.
    if (status.type() == fs::file_type::not_found) break;
    if (error) return fail(io_error_text(error.value()));
    if (fs::is_symlink(status)) {
      // A dangling link or a loop cannot be placed, so it counts as outside.
      next = fs::canonical(next, error);
      if (error || !is_within(next, canonical_root)) return fail(std::string(kOutside));
    }
    target = std::move(next);
  }
  for (; i < components.size(); ++i) target /= std::string(components[i]);

  // A link inside the workspace may lead into .git as well.
  if (for_write) {
    for (const fs::path& component : path_below_root(canonical_root, target)) {
      if (is_git_name(component.native())) return fail(std::string(kGitWrite));
    }
  }
  return target;
}

}  // namespace

Result<fs::path> confine_read_path(const fs::path& root, std::string_view rel) {
  return confine(root, rel, false);
}

Result<fs::path> confine_write_path(const fs::path& root, std::string_view rel) {
  return confine(root, rel, true);
}

}  // namespace vy
