#pragma once
// The assistant's own workspace task detection: marker files in the workspace root and one folder
// below it, and the scripts of the root package.json, each task described as a JSON record
// {"id","kind","program","args","source","cwd_rel"[,"script"]}. Detection runs anew on every call.

#include <filesystem>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vy {

// {"id":"rust:<kind>","kind":<kind>,"program":"cargo","args":[<kind>],"source":"rust",
// "cwd_rel":null}; the kind is used as given.
nlohmann::ordered_json cargo_workspace_task(std::string_view kind);

// The cargo records (check, test, build), then the node records (by script name), then the Python
// records (test, lint, typecheck). `max_depth` 1 looks at the root's entries only, 2 and more also
// at those of its direct subfolders. A task that only a marker in a subfolder gives runs there:
// its "cwd_rel" names the first such folder in byte order; a marker in the root keeps it null.
// Unreadable entries and a package.json that cannot be read are skipped; it never fails.
std::vector<nlohmann::ordered_json> collect_workspace_tasks(const std::filesystem::path& root,
                                                            int max_depth);

// True when a component of `path` below `root` is ".git", "dist", ".next", "build", "target",
// "__pycache__", "node_modules" or one of the IDE's own folders (exact, case-sensitive); the
// folders above the root do not count.
bool is_ignored_workspace_path(const std::filesystem::path& root,
                               const std::filesystem::path& path);

}  // namespace vy
