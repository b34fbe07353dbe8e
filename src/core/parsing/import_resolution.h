#pragma once
// Import resolvers: whether an import specifier names a file of the workspace, and which one.
// Candidates are normalised and tested only when they lie below the root, through the caller's
// FileProbe; results are workspace-relative with "/" separators.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/code_model/file_probe.h"

namespace vy {

// Relative specifiers ("./x", "../y") with or without extension, and folders with an index file;
// a JavaScript name as written, else the TypeScript file it stands for ("./db.js" naming db.ts,
// "./x.mjs" naming x.mts).
std::optional<std::string> resolve_js_import(const std::filesystem::path& root,
                                             const std::filesystem::path& importing_file,
                                             std::string_view specifier, const FileProbe& probe);
// resolve_js_import with the TypeScript file a JavaScript name stands for tried first (as
// TypeScript resolves "./db.js"), kept only when the target is a .ts, .tsx, .mts or .cts file.
std::optional<std::string> resolve_ts_import(const std::filesystem::path& root,
                                             const std::filesystem::path& importing_file,
                                             std::string_view specifier, const FileProbe& probe);
// "use self::…", "use crate::…" and "use super::…" declarations.
std::optional<std::string> resolve_rust_import(const std::filesystem::path& root,
                                               const std::filesystem::path& importing_file,
                                               std::string_view specifier, const FileProbe& probe);
// Dotted module names, absolute from the root or relative with leading dots.
std::optional<std::string> resolve_python_import(const std::filesystem::path& root,
                                                 const std::filesystem::path& importing_file,
                                                 std::string_view specifier,
                                                 const FileProbe& probe);
// module.py, else module/__init__.py.
std::optional<std::string> python_module_file(const std::filesystem::path& root,
                                              const std::filesystem::path& module_path,
                                              const FileProbe& probe);

// Tests the disk: an existing regular file (links followed) whose real location is inside the real
// workspace root.
class DiskFileProbe final : public FileProbe {
 public:
  explicit DiskFileProbe(std::filesystem::path root) : root_(std::move(root)) {}
  bool is_file(std::string_view key) const override;

 private:
  std::filesystem::path root_;
};

namespace parsing_detail {
// Called with every path a disk probe tests on this thread, before the test; lets tests check that
// no candidate outside the workspace is ever probed. Null (the default) observes nothing.
using ProbeObserver = void (*)(const std::filesystem::path& probed, void* context);
void set_probe_observer(ProbeObserver observer, void* context);
}  // namespace parsing_detail

}  // namespace vy
