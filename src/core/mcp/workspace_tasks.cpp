/*
 * Finds the tasks a workspace offers from file names and package.json, without running any tool.
 * One scan gathers the names in the root and its direct subfolders; the cargo and Python rules are
 * then asked first against all names together, to decide whether a task exists, and then folder by
 * folder, to decide where it runs. Node tasks come from the scripts of the root package.json
 * instead, and the scan only helps to choose their package manager.
 */
#include "core/mcp/workspace_tasks.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/fs_context/path_filters.h"
#include "core/support/file_text.h"
#include "core/support/json_reader.h"
#include "core/support/never_destroyed.h"
#include "core/support/unicode.h"

namespace vy {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

using NameSet = std::set<std::string, std::less<>>;

// The names (valid UTF-8 only) of the entries in the root and in each direct subfolder.
struct Markers {
  NameSet root;
  std::map<std::string, NameSet> subfolders;  // by folder name, in byte order
  // Holds the names of `root` and of every scanned subfolder, even one that `subfolders` cannot
  // name; it decides whether a task exists, the other two where it runs.
  NameSet all;
};

// A folder that cannot be opened counts as empty, and an error midway ends the walk but keeps the
// entries already visited.
void for_each_entry(const fs::path& folder,
                    const std::function<void(const fs::directory_entry&)>& visit) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) visit(*entries);
}

Markers collect_markers(const fs::path& root, int max_depth) {
  Markers markers;
  if (max_depth < 1) return markers;
  for_each_entry(root, [&](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().native();
    if (is_valid_utf8(name)) {
      markers.root.insert(name);
      markers.all.insert(name);
    }
    std::error_code error;
    // Links are recorded but not followed.
    if (max_depth < 2 || !fs::is_directory(entry.symlink_status(error))) return;
    // A folder whose name is not UTF-8 gets no set, as its name could not go into a JSON record,
    // but its entries still count in `all`.
    NameSet* folder = is_valid_utf8(name) ? &markers.subfolders[name] : nullptr;
    for_each_entry(entry.path(), [&](const fs::directory_entry& inner) {
      const std::string inner_name = inner.path().filename().native();
      if (!is_valid_utf8(inner_name)) return;
      if (folder != nullptr) folder->insert(inner_name);
      markers.all.insert(inner_name);
    });
  });
  return markers;
}

using Has = std::function<bool(std::string_view)>;
using Rule = bool (*)(const Has&);

bool has_any(const Has& has, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (has(name)) return true;
  }
  return false;
}

bool cargo_rule(const Has& has) {
  return has("Cargo.toml");
}
bool python_project(const Has& has) {
  return has_any(has, {"pyproject.toml", "requirements.txt", "setup.py"});
}
// pyproject.toml alone meets both halves, while requirements.txt needs pytest.ini or tox.ini as
// well.
bool python_test_rule(const Has& has) {
  return python_project(has) && has_any(has, {"pytest.ini", "pyproject.toml", "tox.ini"});
}
bool python_lint_rule(const Has& has) {
  return python_project(has) && has_any(has, {"ruff.toml", ".ruff.toml", "pyproject.toml"});
}
bool python_typecheck_rule(const Has& has) {
  return python_project(has) && has_any(has, {"mypy.ini", "pyrightconfig.json"});
}

// Where a task that `rule` gives runs: the root (null) when the root's own markers give it, else
// the first subfolder whose markers, with the root's, give it.
Json working_folder(const Markers& markers, Rule rule) {
  const auto in_root = [&](std::string_view name) { return markers.root.contains(name); };
  if (rule(in_root)) return nullptr;
  for (const auto& [folder, names] : markers.subfolders) {
    // With requirements.txt in the root and mypy.ini in `api`, the root alone fails the typecheck
    // rule but `api` passes it, so the task runs in `api`.
    if (rule([&](std::string_view name) { return in_root(name) || names.contains(name); }))
      return folder;
  }
  // Reached when the markers are split between subfolders: requirements.txt in `a` and mypy.ini in
  // `b` meet the rule only together, so the task runs in the root.
  return nullptr;
}

struct WorkspacePackageJson {
  std::optional<std::string> package_manager;
  std::map<std::string, std::string> scripts;
};

Status read_json(const json::Node& node, WorkspacePackageJson& out, const json::Reader& reader) {
  return json::Record("WorkspacePackageJson")
      .field("packageManager", out.package_manager)
      .field_or_default("scripts", out.scripts)
      .read(node, reader);
}

std::optional<WorkspacePackageJson> read_package_json(const fs::path& root) {
  // Regular files only: a FIFO named package.json must not block the detection.
  auto text = read_regular_file(root / "package.json");
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  auto package = json::read_text<WorkspacePackageJson>(*text);
  if (!package) return std::nullopt;
  return std::move(*package);
}

std::string package_manager(const std::optional<WorkspacePackageJson>& package,
                            const NameSet& markers) {
  const std::string declared = package && package->package_manager
                                   ? ascii_lowercase(trim_white_space(*package->package_manager))
                                   : std::string();
  for (std::string_view manager : {"pnpm", "yarn", "bun", "npm"}) {
    if (declared.starts_with(std::string(manager) + "@")) return std::string(manager);
  }
  if (markers.contains("pnpm-lock.yaml")) return "pnpm";
  if (markers.contains("yarn.lock")) return "yarn";
  if (markers.contains("bun.lock") || markers.contains("bun.lockb")) return "bun";
  return "npm";
}

// A word matches alone or before a colon: "test:unit" is a test, "testing" is nothing, and tsc
// counts only as the whole name. The returned views point at literals, so they outlive `name`.
std::optional<std::string_view> script_kind(std::string_view script) {
  const std::string name = ascii_lowercase(trim_white_space(script));
  const auto is = [&](std::string_view word) {
    return name == word || name.starts_with(std::string(word) + ":");
  };
  if (is("lint")) return "lint";
  if (is("typecheck") || name == "tsc") return "typecheck";
  if (is("check") || is("verify")) return "check";
  if (is("build")) return "build";
  if (is("test")) return "test";
  return std::nullopt;
}

Json task_record(std::string id, std::string_view kind, std::string_view program, Json args,
                 std::string_view source, Json cwd_rel) {
  Json record = Json::object();
  record["id"] = std::move(id);
  record["kind"] = kind;
  record["program"] = program;
  record["args"] = std::move(args);
  record["source"] = source;
  record["cwd_rel"] = std::move(cwd_rel);
  return record;
}

void append_node_tasks(const fs::path& root, const Markers& markers, std::vector<Json>& tasks) {
  const auto package = read_package_json(root);
  const std::string manager = package_manager(package, markers.all);
  if (!package) return;
  for (const auto& [script, command] : package->scripts) {
    const auto kind = script_kind(script);
    if (!kind) continue;
    // Yarn takes the script name directly (`yarn lint`), the others through `run` (`npm run
    // lint`). The name goes in as written, though its kind was judged trimmed and in lower case.
    Json args = manager == "yarn" ? Json::array({script}) : Json::array({"run", script});
    Json record = task_record("node:" + manager + ":" + script, *kind, manager, std::move(args),
                              "node", nullptr);
    record["script"] = script;
    tasks.push_back(std::move(record));
  }
}

void append_python_tasks(const Markers& markers, std::vector<Json>& tasks) {
  struct PythonTask {
    std::string_view kind;
    Rule rule;
    std::vector<std::string_view> args;
  };
  static const NeverDestroyed<std::array<PythonTask, 3>> kTasks(std::array<PythonTask, 3>{{
      {"test", python_test_rule, {"-m", "pytest"}},
      {"lint", python_lint_rule, {"-m", "ruff", "check", "."}},
      {"typecheck", python_typecheck_rule, {"-m", "mypy", "."}},
  }});
  const auto has = [&](std::string_view name) { return markers.all.contains(name); };
  for (const PythonTask& task : *kTasks) {
    // A lone pyproject.toml in the root gives test and lint but no typecheck.
    if (!task.rule(has)) continue;
    Json args = Json::array();
    for (std::string_view arg : task.args) args.push_back(arg);
    tasks.push_back(task_record("python:" + std::string(task.kind), task.kind, "python",
                                std::move(args), "python", working_folder(markers, task.rule)));
  }
}

}  // namespace

Json cargo_workspace_task(std::string_view kind) {
  return task_record("rust:" + std::string(kind), kind, "cargo", Json::array({kind}), "rust",
                     nullptr);
}

std::vector<Json> collect_workspace_tasks(const fs::path& root, int max_depth) {
  // With `max_depth` below 1 the markers are empty, so no cargo or Python task can arise, yet
  // package.json is still read for node tasks.
  const Markers markers = collect_markers(root, max_depth);
  std::vector<Json> tasks;
  if (cargo_rule([&](std::string_view name) { return markers.all.contains(name); })) {
    const Json folder = working_folder(markers, cargo_rule);
    for (std::string_view kind : {"check", "test", "build"}) {
      Json record = cargo_workspace_task(kind);
      // Replaces the null set by task_record(); assigning to an existing key keeps its place in
      // the ordered record.
      record["cwd_rel"] = folder;
      tasks.push_back(std::move(record));
    }
  }
  append_node_tasks(root, markers, tasks);
  append_python_tasks(markers, tasks);
  return tasks;
}

bool is_ignored_workspace_path(const fs::path& root, const fs::path& path) {
  static constexpr std::array<std::string_view, 7> kIgnored = {
      ".git", "dist", ".next", "build", "target", "__pycache__", "node_modules"};
  // Whole components are compared, at any depth: by this list src/build/a.o is ignored and
  // src/builder/a.o is not.
  for (const auto& component : path_below_root(root, path)) {
    if (std::ranges::find(kIgnored, component.native()) != kIgnored.end() ||
        is_ide_folder_name(component.native())) {
      return true;
    }
  }
  return false;
}

}  // namespace vy
