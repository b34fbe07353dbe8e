/*
 * Turns a folder tree into a list of runnable tasks. detect_workspace_tasks first lets
 * find_task_manifests walk the tree and gather entry names into one TaskManifests, then reads
 * package.json from the root alone. Which tools to offer, which package manager to use and which
 * folder to run in are then decided by lookups in that map, without going back to the file system.
 * A failed walk ends detection with an error, while an unreadable package.json just leaves out the
 * script tasks. Cargo tasks come first in the result, then scripts, then Python.
 */
#include "app/state/tasks/task_detection.h"

#include <array>
#include <optional>
#include <system_error>

#include "core/fs_context/path_filters.h"
#include "core/support/file_text.h"
#include "core/support/json_reader.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 6> kSkippedFolders = {".git",  "dist",   ".next",
                                                             "build", "target", "node_modules"};

// The script names of "scripts" in file order (a repeated name once); every value must be a
// string.
struct ScriptNames {
  std::vector<std::string> names;
};

// One value that is not a string fails the read of the whole map, so no partial list of scripts is
// used.
Status read_json(const json::Node& node, ScriptNames& out, const json::Reader& reader) {
  if (json::is_broken_scalar(node)) return fail(reader.broken_fault(node));
  if (node.kind != json::Node::Kind::Object) return fail(reader.invalid_type(node, "a map"));
  std::set<std::string, std::less<>> seen;
  for (const json::Member& member : node.members) {
    std::string command;
    if (auto status = json::read_json(member.value, command, reader); !status) return status;
    // The value is read before this check, so a repeated name still needs a string value. The keys
    // test, lint, test give the names test, lint.
    if (seen.insert(member.key).second) out.names.push_back(member.key);
  }
  // Checked after the members, so a fault inside one of them is reported ahead of the map's own
  // syntax error.
  if (node.broken) return fail(reader.syntax_error());
  return ok();
}

struct WorkspacePackageJson {
  std::optional<ScriptNames> scripts;
  std::optional<std::string> package_manager;
};

Status read_json(const json::Node& node, WorkspacePackageJson& out, const json::Reader& reader) {
  return json::Record("WorkspacePackageJson")
      .field("scripts", out.scripts)
      .field("packageManager", out.package_manager)
      .read(node, reader);
}

// Strict: one JSON value, a repeated known key, a byte-order mark or trailing text make the file
// unreadable, as does anything but valid UTF-8 in a regular file.
std::optional<WorkspacePackageJson> read_package_json(const fs::path& root) {
  auto text = read_regular_file(root / "package.json");
  // A missing file and bad text both end in nullopt, which the caller takes as having no scripts.
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto package = json::read_text<WorkspacePackageJson>(*text);
  if (!package) return std::nullopt;
  return std::move(*package);
}

bool is_skipped(std::string_view name) {
  for (std::string_view skipped : kSkippedFolders) {
    if (name == skipped) return true;
  }
  return is_ide_folder_name(name);
}

// Where tasks of these manifests run: absent when one lies in the root, else the first folder
// (byte order) holding one.
std::optional<std::string> manifest_folder(const TaskManifests& manifests,
                                           std::initializer_list<std::string_view> markers) {
  // Stays absent when no marker was seen, which is also the answer for the root, so callers check
  // has() first.
  std::optional<std::string> first;
  for (std::string_view marker : markers) {
    auto found = manifests.folders.find(marker);
    if (found == manifests.folders.end()) continue;
    // The walk inserts a folder whenever it adds a name, so the set is not empty. It is sorted and
    // the root's "" comes before other names, so this one element tells whether the root has the
    // marker.
    const std::string& folder = *found->second.begin();
    if (folder.empty()) return std::nullopt;
    // The smallest folder wins across markers, whatever their order: pyproject.toml in "web" and
    // setup.py in "api" give "api".
    if (!first || folder < *first) first = folder;
  }
  return first;
}

bool has_python_test_marker(const TaskManifests& manifests) {
  if (manifests.has("pytest.ini") || manifests.has("conftest.py")) return true;
  for (const auto& [name, folders] : manifests.folders) {
    if (name.size() >= 5 && name.starts_with("test_")) return true;
    if (name.size() >= 8 && name.ends_with("_test.py")) return true;
  }
  return false;
}

}  // namespace

Status find_task_manifests(const fs::path& folder, int max_depth, int depth,
                           TaskManifests& manifests, const std::string& first_level) {
  // This test ends the recursion. With max_depth 2 the root (1) and its folders (2) are listed,
  // and a call at depth 3 returns before opening anything.
  if (depth > max_depth) return ok();
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return fail(io_error_text(error.value()));
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) return fail(io_error_text(error.value()));
    const fs::directory_entry& entry = *entries;
    const std::string name = decode_utf8_lossy(entry.path().filename().native());
    // Files and folders are recorded alike. Below the first level first_level no longer changes,
    // so with a larger max_depth "api/core/Cargo.toml" is filed under "api".
    manifests.folders[name].insert(first_level);
    // is_directory follows links, so a linked folder is entered too; the depth limit is what ends
    // a cycle of links.
    bool is_folder = entry.is_directory(error);
    if (error) {
      // A link whose target is gone or loops is an entry like any file, not a folder to enter.
      std::error_code link_error;
      // is_symlink looks at the link itself, which tells a dead link from an entry that cannot be
      // read.
      if (!entry.is_symlink(link_error) || link_error) return fail(io_error_text(error.value()));
      is_folder = false;
      error.clear();
    }
    if (is_folder && !is_skipped(name)) {
      if (auto status = find_task_manifests(entry.path(), max_depth, depth + 1, manifests,
                                            depth == 1 ? name : first_level);
          !status) {
        return status;
      }
    }
  }
  // The loop can also end because increment failed, so the last error is checked once more before
  // the walk counts as complete.
  if (error) return fail(io_error_text(error.value()));
  return ok();
}

// Leaves cwd_rel absent, meaning the root; detect_workspace_tasks sets the manifest's folder
// afterwards.
WorkspaceTask cargo_task(std::string_view subcommand) {
  return WorkspaceTask{"rust:" + std::string(subcommand),
                       std::string(subcommand),
                       "cargo",
                       {std::string(subcommand)},
                       std::nullopt,
                       "rust"};
}

// A kind other than these three gives a task with empty arguments, so callers must pass one of
// them.
WorkspaceTask python_task(std::string_view kind) {
  std::vector<std::string> args;
  if (kind == "typecheck") {
    args = {"-m", "mypy", "."};
  } else if (kind == "test") {
    args = {"-m", "pytest"};
  } else if (kind == "lint") {
    args = {"-m", "ruff", "check", "."};
  }
  return WorkspaceTask{"python:" + std::string(kind),
                       std::string(kind),
                       "python",
                       std::move(args),
                       std::nullopt,
                       "python"};
}

std::string choose_package_manager(const std::optional<std::string>& declared,
                                   const TaskManifests& manifests) {
  const std::string value = ascii_lowercase(trim_white_space(declared.value_or("")));
  for (std::string_view manager : {"pnpm", "yarn", "bun", "npm"}) {
    // The "@" is required: "PNPM@9" selects pnpm, but a bare "pnpm" falls through to the lock
    // files.
    if (value.starts_with(std::string(manager) + "@")) return std::string(manager);
  }
  // The order decides when several lock files exist: pnpm, then yarn, then bun. has() ignores the
  // folder, so a lock file in a first-level folder counts too.
  if (manifests.has("pnpm-lock.yaml")) return "pnpm";
  if (manifests.has("yarn.lock")) return "yarn";
  if (manifests.has("bun.lock") || manifests.has("bun.lockb")) return "bun";
  return "npm";
}

std::string script_task_kind(std::string_view script_name) {
  const std::string name = ascii_lowercase(script_name);
  // Matches the word alone or followed by a colon: "test" and "Test:unit" are tests, "tests" is
  // not.
  const auto is = [&](std::string_view word) {
    return name == word || name.starts_with(std::string(word) + ":");
  };
  if (is("lint")) return "lint";
  if (is("test")) return "test";
  if (is("typecheck") || name == "tsc") return "typecheck";
  if (is("check") || is("verify")) return "check";
  if (is("build")) return "build";
  return "";
}

Result<std::vector<WorkspaceTask>> detect_workspace_tasks(const fs::path& root, int max_depth) {
  TaskManifests manifests;
  if (auto walked = find_task_manifests(root, max_depth, 1, manifests); !walked) {
    return fail(walked.error());
  }
  const std::optional<WorkspacePackageJson> package = read_package_json(root);

  std::vector<WorkspaceTask> tasks;
  if (manifests.has("Cargo.toml")) {
    // Absent if a Cargo.toml lies in the root, even when first-level folders hold others.
    const std::optional<std::string> folder = manifest_folder(manifests, {"Cargo.toml"});
    for (std::string_view subcommand : {"check", "test", "build"}) {
      tasks.push_back(cargo_task(subcommand));
      tasks.back().cwd_rel = folder;
    }
  }
  if (package && package->scripts) {
    const std::string manager = choose_package_manager(package->package_manager, manifests);
    for (const std::string& script : package->scripts->names) {
      std::string kind = script_task_kind(script);
      // Scripts of no known kind, such as "dev", are left out.
      if (kind.empty()) continue;
      std::vector<std::string> args;
      // yarn gets the script name directly, the others through "run": "yarn lint" but "pnpm run
      // lint".
      if (manager != "yarn") args.push_back("run");
      args.push_back(script);
      tasks.push_back(WorkspaceTask{"node:" + manager + ":" + script, std::move(kind), manager,
                                    std::move(args), std::nullopt, "node"});
    }
  }
  if (manifests.has("pyproject.toml") || manifests.has("requirements.txt") ||
      manifests.has("setup.py")) {
    const std::optional<std::string> folder =
        manifest_folder(manifests, {"pyproject.toml", "requirements.txt", "setup.py"});
    // Being a Python project is not enough for a task: a project with just requirements.txt and no
    // marker files gets none.
    std::vector<std::string_view> kinds;
    if (has_python_test_marker(manifests)) kinds.push_back("test");
    if (manifests.has("ruff.toml") || manifests.has(".ruff.toml") || manifests.has(".flake8")) {
      kinds.push_back("lint");
    }
    if (manifests.has("mypy.ini") || manifests.has("pyrightconfig.json")) {
      kinds.push_back("typecheck");
    }
    for (std::string_view kind : kinds) {
      tasks.push_back(python_task(kind));
      tasks.back().cwd_rel = folder;
    }
  }

  std::set<std::string, std::less<>> ids;
  // The set lives outside the predicate and is captured by reference, so what was seen carries
  // over from task to task and the earliest one of an id stays.
  std::erase_if(tasks, [&](const WorkspaceTask& task) { return !ids.insert(task.id).second; });
  return tasks;
}

}  // namespace vy::app
