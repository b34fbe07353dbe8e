/*
 * Pins down which tasks are detected from marker files, down to the exact JSON of each record, and
 * which paths count as ignored. Small helpers build the expected records as text, and tasks_in
 * turns the collected ones into the same compact form, so a change in key order fails as surely as
 * a change in value. Most behaviour sits in one table whose rows each describe a workspace, a
 * depth and the expected list. The remaining tests cover file system entries and root locations
 * that a table of text files can't express.
 */
#include "core/mcp/workspace_tasks.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/support/json.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

// Each record written compactly; node records (whose order is free) sorted among themselves.
std::vector<std::string> tasks_in(const fs::path& root, int max_depth = 2) {
  // Order between the groups is part of the contract, so only the run of node records is sorted
  // and cargo and python records keep their places.
  std::vector<std::string> out;
  for (const auto& task : collect_workspace_tasks(root, max_depth))
    out.push_back(json::dump_compact(task));
  const auto is_node = [](const std::string& t) { return t.starts_with(R"({"id":"node:)"); };
  const auto first = std::ranges::find_if(out, is_node);
  // With no node record, first is already the end, so this range is empty and the sort does
  // nothing.
  const auto last = std::find_if_not(first, out.end(), is_node);
  // Sorts by the bytes of the record, so expected rows must list script names that way: " tsc "
  // before "Verify" before "typecheck:ci".
  std::sort(first, last);
  return out;
}

// cwd is inserted as raw JSON, so a folder must be passed with its quotes, as in R"("crate")", and
// the default is the bare word null.
std::string cargo(const char* kind, const char* cwd = "null") {
  return std::string(R"({"id":"rust:)") + kind + R"(","kind":")" + kind +
         R"(","program":"cargo","args":[")" + kind + R"("],"source":"rust","cwd_rel":)" + cwd + "}";
}

// Expected record for a package script. Yarn takes the script name directly, the other managers
// after "run"; the name as written also appears in the id and in the final "script" field.
std::string node(const char* manager, const char* script, const char* kind) {
  const std::string name = json::json_quote(script);
  const std::string args =
      std::string(manager) == "yarn" ? "[" + name + "]" : R"(["run",)" + name + "]";
  return R"({"id":)" + json::json_quote(std::string("node:") + manager + ":" + script) +
         R"(,"kind":")" + kind + R"(","program":")" + manager + R"(","args":)" + args +
         R"(,"source":"node","cwd_rel":null,"script":)" + name + "}";
}

// Python records for a project in the root; in_folder derives the subfolder forms from them.
const std::string kPythonTest =
    R"({"id":"python:test","kind":"test","program":"python","args":["-m","pytest"],"source":"python","cwd_rel":null})";
const std::string kPythonLint =
    R"({"id":"python:lint","kind":"lint","program":"python","args":["-m","ruff","check","."],"source":"python","cwd_rel":null})";
const std::string kPythonTypecheck =
    R"({"id":"python:typecheck","kind":"typecheck","program":"python","args":["-m","mypy","."],"source":"python","cwd_rel":null})";

// Moves a root record into a folder. 14 is the length of "cwd_rel":null with its quotes: 9 + 1 +
// 4. The record must contain that text, or replace throws, and the folder name is inserted without
// escaping.
std::string in_folder(std::string record, const char* folder) {
  const auto at = record.find(R"("cwd_rel":null)");
  return record.replace(at, 14, std::string(R"("cwd_rel":")") + folder + "\"");
}

TEST(CargoWorkspaceTask, Golden) {
  // Spelled out in full rather than built with cargo(), so the helper that the other rows rely on
  // is itself tied to a literal.
  EXPECT_EQ(
      json::dump_compact(cargo_workspace_task("check")),
      R"({"id":"rust:check","kind":"check","program":"cargo","args":["check"],"source":"rust","cwd_rel":null})");
  EXPECT_EQ(json::dump_compact(cargo_workspace_task("test")), cargo("test"));
  EXPECT_EQ(json::dump_compact(cargo_workspace_task("build")), cargo("build"));
  // The kind is not checked against a list; an empty one passes straight into the id and the
  // arguments.
  EXPECT_EQ(json::dump_compact(cargo_workspace_task("")), cargo(""));
}

TEST(CollectWorkspaceTasks, Rows) {
  // One workspace and its expected tasks. max_depth comes last with a default, so that rows can
  // leave it out.
  const struct {
    const char* name;
    // Paths are relative to the workspace root. The text matters for package.json; the other
    // markers count by being there, and are empty in these rows.
    std::vector<std::pair<const char*, const char*>> files;  // path, text
    std::vector<std::string> expected;
    int max_depth = 2;
  } cases[] = {
      {"empty folder", {}, {}},
      {"root manifest", {{"Cargo.toml", ""}}, {cargo("check"), cargo("test"), cargo("build")}},
      {"manifest one folder down runs there",
       {{"crate/Cargo.toml", ""}},
       {cargo("check", R"("crate")"), cargo("test", R"("crate")"), cargo("build", R"("crate")")}},
      {"first such folder in byte order",
       {{"b/Cargo.toml", ""}, {"a/Cargo.toml", ""}, {"B/Cargo.toml", ""}},
       {cargo("check", R"("B")"), cargo("test", R"("B")"), cargo("build", R"("B")")}},
      {"root manifest wins",
       {{"Cargo.toml", ""}, {"a/Cargo.toml", ""}},
       {cargo("check"), cargo("test"), cargo("build")}},
      {"depth 1 looks at the root only", {{"crate/Cargo.toml", ""}}, {}, 1},
      {"depth 6 as depth 2",
       {{"crate/Cargo.toml", ""}, {"crate/deeper/pyproject.toml", ""}},
       {cargo("check", R"("crate")"), cargo("test", R"("crate")"), cargo("build", R"("crate")")},
       6},
      {"marker case counts", {{"cargo.toml", ""}}, {}},
      {"npm scripts",
       {{"package.json", R"({"scripts":{"build":"tsc","Test:E2E":"x","start":"node ."}})"}},
       {node("npm", "Test:E2E", "test"), node("npm", "build", "build")}},
      {"yarn lock",
       {{"package.json", R"({"scripts":{"lint":"eslint"}})"}, {"yarn.lock", ""}},
       {node("yarn", "lint", "lint")}},
      {"declared manager wins over a lock",
       {{"package.json", R"({"packageManager":" PNPM@8.6.0 ","scripts":{"test":"x"}})"},
        {"yarn.lock", ""}},
       {node("pnpm", "test", "test")}},
      {"a bare manager name does not count",
       {{"package.json", R"({"packageManager":"pnpm","scripts":{"test":"x"}})"}, {"bun.lockb", ""}},
       {node("bun", "test", "test")}},
      {"lock one folder down",
       {{"package.json", R"({"packageManager":null,"scripts":{"test":"x"}})"},
        {"web/pnpm-lock.yaml", ""}},
       {node("pnpm", "test", "test")}},
      {"names kept as written",
       {{"package.json", R"({"scripts":{" tsc ":"tsc","typecheck:ci":"x","Verify":"x"}})"}},
       {node("npm", " tsc ", "typecheck"), node("npm", "Verify", "check"),
        node("npm", "typecheck:ci", "typecheck")}},
      {"near misses give none",
       {{"package.json",
         R"({"scripts":{"checkout":"x","builder":"x","check:types":"x","lint:fix":"x","tests":"x"}})"}},
       {node("npm", "check:types", "check"), node("npm", "lint:fix", "lint")}},
      {"package.json only in a subfolder",
       {{"web/package.json", R"({"scripts":{"test":"x"}})"}},
       {}},
      {"package.json not JSON", {{"package.json", "{scripts"}}, {}},
      {"script command not text", {{"package.json", R"({"scripts":{"test":1}})"}}, {}},
      {"packageManager not text",
       {{"package.json", R"({"packageManager":5,"scripts":{"test":"x"}})"}},
       {}},
      {"scripts given twice", {{"package.json", R"({"scripts":{"test":"x"},"scripts":{}})"}}, {}},
      {"no scripts", {{"package.json", R"({"name":"x"})"}}, {}},
      {"package.json not UTF-8", {{"package.json", "{\"scripts\":{\"test\":\"\xff\"}}"}}, {}},
      {"pyproject alone", {{"pyproject.toml", ""}}, {kPythonTest, kPythonLint}},
      {"pyproject and mypy",
       {{"pyproject.toml", ""}, {"mypy.ini", ""}},
       {kPythonTest, kPythonLint, kPythonTypecheck}},
      {"requirements and tox", {{"requirements.txt", ""}, {"tox.ini", ""}}, {kPythonTest}},
      {"requirements alone", {{"requirements.txt", ""}}, {}},
      {"setup.py with ruff and pyright",
       {{"setup.py", ""}, {".ruff.toml", ""}, {"pyrightconfig.json", ""}},
       {kPythonLint, kPythonTypecheck}},
      {"python project one folder down",
       {{"svc/pyproject.toml", ""}},
       {in_folder(kPythonTest, "svc"), in_folder(kPythonLint, "svc")}},
      {"python markers split between root and a folder",
       {{"requirements.txt", ""}, {"tests/pytest.ini", ""}, {"pyproject.toml.bak", ""}},
       {in_folder(kPythonTest, "tests")}},
      {"cargo, node, python in this order",
       {{"pyproject.toml", ""},
        {"package.json", R"({"scripts":{"build":"x"}})"},
        {"Cargo.toml", ""}},
       {cargo("check"), cargo("test"), cargo("build"), node("npm", "build", "build"), kPythonTest,
        kPythonLint}},
  };
  for (const auto& c : cases) {
    // Built anew for each row, so that no marker leaks into the next.
    test::TempWorkspace ws("vy-tasks");
    for (const auto& [path, text] : c.files) ws.write_file(path, text);
    // A failed row doesn't stop the loop, and its name tells which one it was.
    EXPECT_EQ(tasks_in(ws.root(), c.max_depth), c.expected) << c.name;
  }
}

TEST(CollectWorkspaceTasks, MissingRootAndOddEntries) {
  test::TempWorkspace ws("vy-tasks");
  // A root that doesn't exist gives an empty list rather than an error.
  EXPECT_TRUE(collect_workspace_tasks(ws.path("missing"), 2).empty());

  // A FIFO named package.json is not read (it would block); a linked folder is not followed; a
  // name that is not UTF-8 is not a marker.
  ASSERT_EQ(mkfifo(ws.path("package.json").c_str(), 0600), 0);
  ws.write_file("elsewhere/Cargo.toml", "");
  fs::create_directories(ws.path("root"));
  fs::create_symlink(ws.path("elsewhere"), ws.path("root/linked"));
  ws.write_file("root/\xff/Cargo.toml", "");
  // One manifest gives check, test and build. The manifests inside root/ lie two folders down, out
  // of reach at this depth.
  EXPECT_EQ(collect_workspace_tasks(ws.root(), 2).size(), 3u);  // elsewhere/Cargo.toml
  // Moves the FIFO next to the link and the oddly named folder, so that the second search meets
  // all three at once.
  fs::rename(ws.path("package.json"), ws.path("root/package.json"));
  // Folders are tried in byte order and "linked" comes before "\xff", so a followed link would
  // show up here as a cwd_rel of "linked".
  const auto tasks = tasks_in(ws.path("root"));
  // The folder named "\xff" cannot be named as a working folder: its tasks run in the root.
  EXPECT_EQ(tasks, (std::vector<std::string>{cargo("check"), cargo("test"), cargo("build")}));
}

// Ignored folder names count only below the workspace root, so a workspace kept under a folder
// named "build" works.
TEST(CollectWorkspaceTasks, WorkspaceUnderABuildFolder) {
  test::TempWorkspace ws("vy-tasks");
  // Two ignored names lie above the root on purpose; neither may affect detection or the ignore
  // test.
  const fs::path root = ws.path("build/target/app");
  ws.write_file("build/target/app/Cargo.toml", "");
  ws.write_file("build/target/app/package.json", R"({"scripts":{"test":"x"}})");
  ws.write_file("build/target/app/node_modules/pyproject.toml", "");
  // Detection doesn't apply the ignore list: the pyproject.toml inside node_modules still gives
  // python tasks that run there.
  EXPECT_EQ(tasks_in(root),
            (std::vector<std::string>{
                cargo("check"), cargo("test"), cargo("build"), node("npm", "test", "test"),
                in_folder(kPythonTest, "node_modules"), in_folder(kPythonLint, "node_modules")}));

  // Only the part below the root is tested. Here that is src/main.rs, though the full path
  // contains both build and target.
  EXPECT_FALSE(is_ignored_workspace_path(root, root / "src/main.rs"));
  // The root itself has nothing below it to match, so it is not ignored.
  EXPECT_FALSE(is_ignored_workspace_path(root, root));
  EXPECT_TRUE(is_ignored_workspace_path(root, root / "target/debug"));
}

TEST(IsIgnoredWorkspacePath, SevenNamesAndTheIdeFoldersExactly) {
  // "build" in the root path makes each of the negative cases below fail if the folders above the
  // root were tested too.
  const fs::path root = "/home/u/build/app";
  // A match at any depth is enough, and the name may be the last part of the path as well as a
  // folder on the way.
  for (const char* path : {"node_modules/x", "a/__pycache__/b.pyc", ".git", "dist", ".next/x",
                           "build", "x/target/y", ".ostrel/task_journal.json", ".ostrel-staging"})
    EXPECT_TRUE(is_ignored_workspace_path(root, root / path)) << path;
  // Names must match a whole path component with the same letter case, so "builds", "my.git" and
  // "build.rs" don't count.
  for (const char* path : {"Node_Modules/x", "builds", "my.git/x", "out", "coverage", ".cache",
                           "src/build.rs", ".ostrel-stage"})
    EXPECT_FALSE(is_ignored_workspace_path(root, root / path)) << path;
  EXPECT_TRUE(is_ignored_workspace_path(root, "src/node_modules/x"));  // relative: tested whole
}

}  // namespace
}  // namespace vy
