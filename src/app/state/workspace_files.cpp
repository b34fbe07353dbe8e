/*
 * Turns a workspace-relative path into reads and writes that stay below the root. Both first pass
 * confined_workspace_path, which checks the spelling, resolves links and compares the result with
 * the canonical root. The file is then opened by its relative path through the confined file
 * functions, not by the resolved one.
 */
#include "app/state/workspace_files.h"

#include <limits>

#include "core/fs_context/confined_files.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace fs = std::filesystem;

namespace {

// Compares whole components, not characters: /a/bc is not within /a/b. The root counts as within
// itself, so the caller tests for that case separately.
bool is_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// "`path`", built by appending (GCC 12 warns wrongly about the operator+ form).
std::string quoted(std::string_view relative) {
  std::string text;
  text.reserve(relative.size() + 2);
  text += '`';
  text.append(relative);
  text += '`';
  return text;
}

}  // namespace

Result<fs::path> confined_workspace_path(const fs::path& root, std::string_view relative) {
  if (relative.empty() || relative.front() == '/' || relative.find('\0') != std::string_view::npos)
    return fail("path is not inside the workspace: " + quoted(relative));
  // A ".." is refused even where it would cancel out, as in a/../b; a trailing slash yields an
  // empty last component and is refused too.
  for (const auto& component : fs::path(std::string(relative))) {
    if (component.empty() || component == "." || component == "..")
      return fail("path is not inside the workspace: " + quoted(relative));
  }
  std::error_code error;
  // The root must exist here, and its own links are resolved so that both sides of the comparison
  // below are in the same form.
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return fail("workspace root cannot be resolved: " + error.message());
  // Resolves every existing component, links included; the missing rest stays as written.
  const fs::path real = fs::weakly_canonical(canonical_root / std::string(relative), error);
  if (error) return fail("path cannot be resolved: " + quoted(relative) + ": " + error.message());
  if (!is_within(real, canonical_root) || real == canonical_root)
    return fail("path leads outside the workspace: " + quoted(relative));
  return real;
}

Result<std::optional<std::string>> read_workspace_file(const fs::path& root,
                                                       std::string_view relative) {
  auto real = confined_workspace_path(root, relative);
  if (!real) return fail(real.error());
  std::error_code error;
  // Looks at the entry itself: a dangling link is not taken for a missing file but goes on to the
  // open below.
  if (fs::symlink_status(*real, error).type() == fs::file_type::not_found)
    return std::optional<std::string>();
  // The read itself never follows a link below the root.
  auto file = open_confined_for_reading(root, relative);
  if (!file) return fail(file.error());
  auto bytes = read_descriptor(file->get(), std::numeric_limits<std::uint64_t>::max());
  if (!bytes) return fail(bytes.error());
  if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(*bytes));
}

Status write_workspace_file(const fs::path& root, std::string_view relative,
                            std::string_view text) {
  // Only the verdict is used; the write takes the relative path again.
  if (auto real = confined_workspace_path(root, relative); !real) return fail(real.error());
  return write_confined_file(root, relative, text, ConfinedWrite{.create_parents = true});
}

}  // namespace vy::app
