// Every component that exists is resolved one step at a time from the canonical root, so a link at
// any depth that leads out (or cannot be resolved at all) is caught.
#include "core/fs_context/path_confinement.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "core/fs_context/path_components.h"
#include "core/fs_context/path_filters.h"
#include "core/support/file_text.h"

namespace vy {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNulByte = "NUL bytes are not allowed in paths";
constexpr std::string_view kAbsolute = "absolute paths are not allowed";
constexpr std::string_view kParentTraversal = "parent traversal is not allowed";
constexpr std::string_view kOutside = "path resolves outside the workspace";

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_within(const fs::path& path, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

Result<fs::path> confine(const fs::path& root, std::string_view rel, bool for_write) {
  if (auto status = validate_relative_path(rel); !status) return std::unexpected(status.error());
  const std::vector<std::string_view> components = split_path_components(rel);
  if (for_write) {
    if (Status status = check_write_components(components); !status) return fail(status.error());
  }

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

  // A link inside the workspace may lead into one of those folders as well.
  if (for_write) {
    std::vector<std::string> names;
    for (const fs::path& component : path_below_root(canonical_root, target))
      names.push_back(component.native());
    const std::vector<std::string_view> resolved(names.begin(), names.end());
    if (Status status = check_write_components(resolved); !status) return fail(status.error());
  }
  return target;
}

}  // namespace

Status validate_relative_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(std::string(kNulByte));
  // Rooted ("/x", "\x", and so "//host" and "\\server\share"), or a drive form ("C:", "C:\x").
  const bool rooted = !path.empty() && (path.front() == '/' || path.front() == '\\');
  const bool drive = path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':';
  if (rooted || drive) return fail(std::string(kAbsolute));
  for (std::string_view component : split_path_components(path)) {
    if (component == "..") return fail(std::string(kParentTraversal));
  }
  return ok();
}

Result<fs::path> confine_read_path(const fs::path& root, std::string_view rel) {
  return confine(root, rel, false);
}

Result<fs::path> confine_write_path(const fs::path& root, std::string_view rel) {
  return confine(root, rel, true);
}

}  // namespace vy
