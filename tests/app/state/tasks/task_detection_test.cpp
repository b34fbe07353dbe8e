// Task detection over real folders: a table of workspaces and the tasks they give.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "app/state/tasks/task_detection.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;

// Builds small workspaces on disk and compares the task list that detect_workspace_tasks gives for
// each with the one expected, including its order, arguments and working folder. A table covers
// the plain layouts, one fresh folder per row. The other tests check the record builders and the
// script-name matching without a folder, then the awkward inputs: a package.json that cannot be
// used, symlinks that lead outside or nowhere, and folders that cannot be listed. No test relies
// on another, since each makes its own workspaces.
struct Expected {
  std::string id;
  std::vector<std::string> args;
  // Compared for every task, so leaving it out in a row asserts that the task carries no
  // subfolder.
  std::optional<std::string> cwd_rel = std::nullopt;
  std::string program = "";  // checked when given
};

// One row of the table. The tasks are compared by position, so their order here is part of what is
// expected.
struct Case {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // a path ending in "/" is a folder
  std::vector<Expected> tasks;
};

// Both arguments are raw JSON fragments pasted in unescaped. A non-empty extra must end in a
// comma, because "scripts" follows it directly: package(R"("lint":"x")") gives
// {"name":"x","scripts":{"lint":"x"}}.
std::string package(const std::string& scripts, const std::string& extra = "") {
  return "{\"name\":\"x\"," + extra + "\"scripts\":{" + scripts + "}}";
}

TEST(DetectWorkspaceTasks, WorkspacesAndTheirTasks) {
  // Only "dev" is expected to give no task. "Test:unit" must match in spite of its capital and
  // keep its spelling in the id and the arguments.
  const std::string scripts = R"("build":"b","lint:fix":"l","tsc":"t","dev":"d","Test:unit":"u")";
  // In the row with two crates, zeta is written first but alpha must be the one chosen, and only
  // one folder gets the three cargo tasks. A program is named on some rows only; the other tasks
  // leave it unchecked.
  const Case cases[] = {
      {"empty root", {}, {}},
      {"cargo in the root",
       {{"Cargo.toml", ""}},
       {{"rust:check", {"check"}, std::nullopt, "cargo"},
        {"rust:test", {"test"}},
        {"rust:build", {"build"}}}},
      {"cargo only in a subfolder runs there",
       {{"zeta/Cargo.toml", ""}, {"alpha/Cargo.toml", ""}},
       {{"rust:check", {"check"}, "alpha"},
        {"rust:test", {"test"}, "alpha"},
        {"rust:build", {"build"}, "alpha"}}},
      {"pnpm declared, scripts in file order",
       {{"package.json", package(scripts, R"("packageManager":"pnpm@9.1.0",)")}},
       {{"node:pnpm:build", {"run", "build"}, std::nullopt, "pnpm"},
        {"node:pnpm:lint:fix", {"run", "lint:fix"}},
        {"node:pnpm:tsc", {"run", "tsc"}},
        {"node:pnpm:Test:unit", {"run", "Test:unit"}}}},
      {"spaced Yarn declaration: the script name alone",
       {{"package.json",
         package(R"("test":"x","verify:all":"y")", R"("packageManager":"  Yarn@4.0.0  ",)")}},
       {{"node:yarn:test", {"test"}, std::nullopt, "yarn"},
        {"node:yarn:verify:all", {"verify:all"}}}},
      {"bare pnpm matches nothing; both locks: pnpm wins",
       {{"package.json", package(R"("check":"c")", R"("packageManager":"pnpm",)")},
        {"pnpm-lock.yaml", ""},
        {"yarn.lock", ""}},
       {{"node:pnpm:check", {"run", "check"}}}},
      {"bun.lockb alone; non-task scripts skipped",
       {{"package.json",
         package(R"("prebuild":"a","start":"b","format":"c","testing":"d","test:":"e")")},
        {"bun.lockb", ""}},
       {{"node:bun:test:", {"run", "test:"}}}},
      {"no lock: npm; a yarn.lock in a subfolder still counts",
       {{"package.json", package(R"("lint":"x")")}, {"web/yarn.lock", ""}},
       {{"node:yarn:lint", {"lint"}}}},
      {"package.json only in a subfolder gives no node task",
       {{"web/package.json", package(R"("lint":"x")")}},
       {}},
      {"python requirements with a test file one level down",
       {{"requirements.txt", ""}, {"tests/test_app.py", ""}, {"deep/er/test_x.py", ""}},
       {{"python:test", {"-m", "pytest"}, std::nullopt, "python"}}},
      {"a test file two levels down is not seen",
       {{"requirements.txt", ""}, {"a/b/test_app.py", ""}},
       {}},
      {"pyproject alone gives nothing", {{"pyproject.toml", ""}}, {}},
      {"setup.py with flake8 and mypy",
       {{"setup.py", ""}, {".flake8", ""}, {"mypy.ini", ""}},
       {{"python:lint", {"-m", "ruff", "check", "."}}, {"python:typecheck", {"-m", "mypy", "."}}}},
      {"python project in a subfolder runs there",
       {{"svc/pyproject.toml", ""}, {"svc/conftest.py", ""}},
       {{"python:test", {"-m", "pytest"}, "svc"}}},
      {"markers are case-sensitive", {{"cargo.toml", ""}, {"Requirements.txt", ""}}, {}},
      {"heavy folders are not entered but their names count",
       {{"node_modules/Cargo.toml", ""},
        {"target/setup.py", ""},
        {".ostrel-staging/Cargo.toml", ""},
        {".ostrel/package.json", package(R"("test":"t")")},
        {"build/", ""},
        {"requirements.txt", ""},
        {"test_x/", ""}},
       {{"python:test", {"-m", "pytest"}}}},
      {"order: cargo, node, python",
       {{"Cargo.toml", ""},
        {"package.json", package(R"("test":"t")")},
        {"pyproject.toml", ""},
        {"pytest.ini", ""}},
       {{"rust:check", {"check"}},
        {"rust:test", {"test"}},
        {"rust:build", {"build"}},
        {"node:npm:test", {"run", "test"}},
        {"python:test", {"-m", "pytest"}}}},
  };
  for (const Case& c : cases) {
    test::TempWorkspace ws;
    for (const auto& [path, text] : c.files) {
      // The trailing slash is how a row asks for an empty folder, which a list of files alone
      // could not express.
      if (path.ends_with("/")) {
        ws.mkdir(path);
      } else {
        ws.write_file(path, text);
      }
    }
    auto tasks = detect_workspace_tasks(ws.root(), kTaskDetectionDepth);
    // Finding no tasks is a success with an empty list, as in the "empty root" row; an error here
    // always means that the walk failed. An ASSERT leaves the whole test, so the rows after a
    // failing one do not run.
    ASSERT_TRUE(tasks) << c.name << ": " << tasks.error().message();
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(tasks->size(), c.tasks.size()) << c.name;
    for (size_t i = 0; i < c.tasks.size(); ++i) {
      const WorkspaceTask& got = (*tasks)[i];
      EXPECT_EQ(got.id, c.tasks[i].id) << c.name;
      EXPECT_EQ(got.args, c.tasks[i].args) << c.name << " " << got.id;
      EXPECT_EQ(got.cwd_rel, c.tasks[i].cwd_rel) << c.name << " " << got.id;
      if (!c.tasks[i].program.empty()) {
        EXPECT_EQ(got.program, c.tasks[i].program) << c.name;
      }
    }
  }
}

// Compares whole records, all six fields, whereas the table above checks only four of them.
TEST(DetectWorkspaceTasks, TaskRecords) {
  EXPECT_EQ(cargo_task("check"),
            (WorkspaceTask{"rust:check", "check", "cargo", {"check"}, std::nullopt, "rust"}));
  EXPECT_EQ(
      python_task("typecheck"),
      (WorkspaceTask{
          "python:typecheck", "typecheck", "python", {"-m", "mypy", "."}, std::nullopt, "python"}));
  struct Kind {
    std::string script;
    std::string kind;
  };
  // A kind's word matches in any case, alone or followed by a colon: "TypeCheck:all" gives
  // typecheck. A longer word does not match, so "linter" and "prebuild" give an empty kind. "tsc"
  // counts only as the full name, hence nothing for "tsc:x", and "verify" is filed under check.
  for (const Kind& k : std::vector<Kind>{{"LINT", "lint"},
                                         {"lint:css", "lint"},
                                         {"test", "test"},
                                         {"TypeCheck:all", "typecheck"},
                                         {"tsc", "typecheck"},
                                         {"tsc:x", ""},
                                         {"verify", "check"},
                                         {"check:types", "check"},
                                         {"build:prod", "build"},
                                         {"prebuild", ""},
                                         {"linter", ""}}) {
    EXPECT_EQ(script_task_kind(k.script), k.kind) << k.script;
  }
}

// The bad inputs are, in order: a byte order mark, text after the closing brace, a repeated
// "scripts" key, a script that is a number, a packageManager that is a number, and a byte that is
// not valid UTF-8. Each must drop the node tasks without turning the whole call into an error.
TEST(DetectWorkspaceTasks, UnreadablePackageJsonOnlySuppressesNodeTasks) {
  const std::string good = R"({"scripts":{"lint":"x"}})";
  for (const std::string& bad : std::vector<std::string>{
           "\xEF\xBB\xBF" + good, good + " trailing",
           R"({"scripts":{"a":"b"},"scripts":{"lint":"x"}})", R"({"scripts":{"lint":5}})",
           R"({"packageManager":7,"scripts":{"lint":"x"}})",
           std::string("{\"scripts\":{\"lint\":\"\xFF\"}}")}) {
    test::TempWorkspace ws;
    ws.write_file("package.json", bad);
    // The cargo and python markers are there to show that detection carries on past the bad
    // package.json and still returns their tasks in the usual order.
    ws.write_file("Cargo.toml", "");
    ws.write_file("setup.py", "");
    ws.write_file("mypy.ini", "");
    auto tasks = detect_workspace_tasks(ws.root(), kTaskDetectionDepth);
    ASSERT_TRUE(tasks);
    std::vector<std::string> ids;
    for (const auto& t : *tasks) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"rust:check", "rust:test", "rust:build",
                                             "python:typecheck"}))
        << bad;
  }
  test::TempWorkspace ws;
  // Explicit nulls are expected to give no tasks, as if both keys were absent.
  ws.write_file("package.json", R"({"scripts":null,"packageManager":null})");
  EXPECT_TRUE(detect_workspace_tasks(ws.root(), kTaskDetectionDepth)->empty());
}

TEST(DetectWorkspaceTasks, LinksAreFollowedAndBrokenOnesAreNames) {
  test::TempWorkspace outside;
  outside.write_file("pkg/setup.py", "");
  test::TempWorkspace ws;
  const fs::path root = ws.mkdir("build/app");  // an ignored name above the root does not count
  // The only python project marker lies outside the workspace, so python:test can appear only if
  // this link is followed.
  fs::create_symlink(outside.path("pkg"), root / "linked");
  fs::create_symlink(root / "gone", root / ".#lock");  // an editor's lock link points nowhere
  // Points at a link made two lines below, which in turn points at itself. Resolving either one
  // can never reach a file, and the walk must survive that.
  fs::create_symlink(root / "sub/loop", root / "sub-loop");
  fs::create_directory(root / "sub");
  fs::create_symlink(root / "sub/loop", root / "sub/loop");
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // walk. It supplies the test marker, while setup.py behind the link supplies the project and
  // thereby the working folder "linked".
  std::ofstream(root / "pytest.ini").put('\n');
  auto tasks = detect_workspace_tasks(root, kTaskDetectionDepth);
  ASSERT_TRUE(tasks) << tasks.error().message();
  ASSERT_EQ(tasks->size(), 1u);
  EXPECT_EQ((*tasks)[0].id, "python:test");
  EXPECT_EQ((*tasks)[0].cwd_rel, "linked") << "setup.py seen through the followed link";
}

TEST(DetectWorkspaceTasks, UnlistableFoldersFailTheWalk) {
  test::TempWorkspace ws;
  EXPECT_FALSE(detect_workspace_tasks(ws.path("missing"), kTaskDetectionDepth));
  // Placed after the missing-root check so that this check runs for root too; only the permission
  // case is skipped.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads folders without permission";
  ws.mkdir("locked");
  ::chmod(ws.path("locked").c_str(), 0);
  // One subfolder that cannot be listed fails the whole call; no partial list comes back.
  EXPECT_FALSE(detect_workspace_tasks(ws.root(), kTaskDetectionDepth));
  ::chmod(ws.path("locked").c_str(), 0700);
}

}  // namespace
}  // namespace vy::app
