/*
 * Prepares the context a command run starts from and keeps its working folder inside the workspace
 * root. new_execution_context makes the root canonical, which is the form confine_cwd expects.
 * confine_cwd first resolves the relative folder by text through resolve_cwd, then has the outcome
 * checked against the disk.
 */
#include "core/execution/execution_context.h"

#include <system_error>

#include "core/fs_context/path_confinement.h"
#include "core/fs_context/path_filters.h"
#include "core/i18n/translator.h"
#include "core/support/file_text.h"
#include "core/support/unicode.h"

namespace vy {

namespace fs = std::filesystem;

SandboxConfig default_sandbox_config() {
  return SandboxConfig{
      .rust_image = "rust:1.78-slim",
      .node_image = "node:20-slim",
      .default_image = "debian:bookworm-slim",
      .cpus = "1.0",
      .memory = "2048m",
      .pids_limit = "256",
  };
}

Result<ExecutionContext> new_execution_context(fs::path root, std::string locale) {
  std::error_code error;
  fs::path canonical = fs::canonical(root, error);
  if (error) return fail(io_error_text(error.value()));
  if (!fs::is_directory(canonical, error)) {
    return fail(translate(locale, "execution-invalid-root",
                          {{"path", decode_utf8_lossy(canonical.native())}}));
  }
  ExecutionContext context;
  context.root = std::move(canonical);
  context.locale = std::move(locale);
  return context;
}

std::optional<fs::path> resolve_cwd(const fs::path& root, std::string_view cwd_rel) {
  // System calls end a path at its first NUL, so the text checked here and the folder used would
  // differ.
  if (cwd_rel.find('\0') != std::string_view::npos) return std::nullopt;
  if (!cwd_rel.empty() && (cwd_rel.front() == '/' || cwd_rel.front() == '\\')) return std::nullopt;
  const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // A plain name of this shape, such as "a:b", is refused too.
  if (cwd_rel.size() >= 2 && is_letter(cwd_rel[0]) && cwd_rel[1] == ':') return std::nullopt;

  std::vector<std::string_view> names;
  size_t start = 0;
  // The bound is inclusive so that empty text or a trailing separator just yields one more empty
  // part, which is skipped. For "a/../b\c" the names go from a to none, then b, then b and c,
  // giving root/b/c. For "a/../.." the second ".." finds no name left and the path is refused.
  while (start <= cwd_rel.size()) {
    size_t end = cwd_rel.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = cwd_rel.size();
    const std::string_view part = cwd_rel.substr(start, end - start);
    if (part == "..") {
      if (names.empty()) return std::nullopt;  // would climb above the root
      names.pop_back();
    } else if (!part.empty() && part != ".") {
      names.push_back(part);
    }
    start = end + 1;
  }
  fs::path result = root;
  for (std::string_view name : names) result /= fs::path(std::string(name));
  return result;
}

std::optional<fs::path> confine_cwd(const fs::path& canonical_root, std::string_view cwd_rel) {
  std::optional<fs::path> folder = resolve_cwd(canonical_root, cwd_rel);
  if (!folder) return std::nullopt;
  const std::string below = path_below_root(canonical_root, *folder).native();
  // An empty remainder is the root itself and needs no check. The confined path is used only as a
  // yes or no; the folder returned is the one resolved by text.
  if (!below.empty() && !confine_read_path(canonical_root, below)) return std::nullopt;
  return folder;
}

Error cwd_outside_root_error(const ExecutionContext& context, std::string_view cwd_rel) {
  return Error(translate(context.locale, "execution-cwd-outside-root", {{"cwd", cwd_rel}}));
}

}  // namespace vy
