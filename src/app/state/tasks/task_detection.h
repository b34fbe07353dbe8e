#pragma once
// Task detection: the entry names of the root and of its first-level folders decide the cargo,
// package-script and Python tasks of a workspace. Plain and synchronous; reads the file system.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/tasks/workspace_task.h"
#include "core/support/result.h"

namespace vy::app {

// The folder depth the open job detects with: the root and its first-level folders.
inline constexpr int kTaskDetectionDepth = 2;

// What the walk saw: every entry name (lossy text) with the folders it was seen in ("" for the
// root, else the first-level folder's name).
struct TaskManifests {
  std::map<std::string, std::set<std::string>, std::less<>> folders;

  bool has(std::string_view name) const { return folders.contains(name); }
};

// Adds the entry names of `folder` (at `depth`, the root being 1) and, below `max_depth`, of its
// subfolders (links followed), except .git, dist, .next, build, target, node_modules and the IDE's
// own folders (.ostrel, .ostrel-staging), whose names are still added. A folder that cannot be
// listed, or an entry that cannot be read, fails. `first_level` names the first-level folder being
// walked ("" for the root).
Status find_task_manifests(const std::filesystem::path& folder, int max_depth, int depth,
                           TaskManifests& manifests, const std::string& first_level = "");

// The tasks of the workspace: cargo check, test and build for a Cargo.toml; the lint, test,
// typecheck, check and build scripts of the root package.json in file order, run with the package
// manager it declares or whose lock file is there (npm otherwise); pytest, ruff and mypy runs for a
// Python project with their markers. A task whose manifest lies only in a first-level folder runs
// in that folder (the first in byte order). Ids are unique (the first task of an id is kept). Fails
// only when the walk fails.
Result<std::vector<WorkspaceTask>> detect_workspace_tasks(const std::filesystem::path& root,
                                                          int max_depth);

WorkspaceTask cargo_task(std::string_view subcommand);
// "typecheck" (-m mypy .), "test" (-m pytest) or "lint" (-m ruff check .).
WorkspaceTask python_task(std::string_view kind);

// The package manager of "packageManager" ("pnpm@…", "yarn@…", "bun@…", "npm@…", trimmed and
// ASCII case-insensitive), else by lock file (pnpm-lock.yaml, yarn.lock, bun.lock, bun.lockb),
// else "npm".
std::string choose_package_manager(const std::optional<std::string>& declared,
                                   const TaskManifests& manifests);

// The kind of a package script by its name (ASCII case-insensitive), or "" when it is no task.
std::string script_task_kind(std::string_view script_name);

}  // namespace vy::app
