// Workspace task runs in terminal tabs with real cargo, python and bash.

#include <gtest/gtest.h>

#include "app/services/tasks/run/task_runs.h"
#include "app/state/recording_launcher.h"
#include "app/state/tasks/task_detection.h"
#include "app/state/terminal/terminal_test_support.h"
#include "app/state/terminal_ops.h"
#include "core/execution/program_search.h"
#include "support/run_command.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using testing::active_tab;
using testing::StateFixture;
using testing::status_of;

struct TaskFixture : StateFixture {
  TaskFixture() { testing::open_workspace_root(*state, ws.root()); }
  // Starts the task and waits for its end. A failed ASSERT here leaves only this helper, so the
  // calling test goes on. The wait looks for the English text "Running " plus the id, so the
  // Russian cases call start_workspace_task and wait_run_end themselves.
  void run(const WorkspaceTask& task) {
    start_workspace_task(state, task);
    ASSERT_TRUE(testing::wait_run_end(*state, "Running " + task.id)) << task.id;
  }
  test::TempWorkspace ws;
};

WorkspaceTask shell_task(const std::string& id, const std::string& script,
                         std::optional<std::string> cwd = std::nullopt) {
  return WorkspaceTask{id, "check", "bash", {"-c", script}, std::move(cwd), "test"};
}

TEST(WorkspaceTaskRun, RustCheckRunsRealCargoAfterTheDockerWarning) {
  TaskFixture f;
  test::ScopedEnv env;
  // The crate has no dependencies, so cargo can check it without network access.
  env.set("CARGO_NET_OFFLINE", "true");
  f.ws.write_file("Cargo.toml",
                  "[package]\nname = \"task-crate\"\nversion = \"0.1.0\"\nedition = \"2021\"\n");
  f.ws.write_file("src/main.rs", "fn main() {}\n");
  // The fixture's constructor opened the root while it was still empty, so the tasks are detected
  // after the files are written and put into the workspace by hand.
  f.state->workspace.write()->tasks = *detect_workspace_tasks(f.ws.root(), kTaskDetectionDepth);
  run_first_workspace_task(f.state);
  EXPECT_EQ(status_of(*f.state), "Running rust:check");
  ASSERT_TRUE(testing::wait_run_end(*f.state, "Running rust:check"));
  const TerminalTab tab = active_tab(*f.state);
  ASSERT_GE(tab.lines.size(), 3U);
  EXPECT_EQ(tab.lines[0], (TerminalLine{f.ws.root().string() + "$ cargo check", 0}));
  EXPECT_EQ(tab.lines[1], (TerminalLine{"warning: Docker not available; running locally", 1}));
  bool checked = false;
  // The position of cargo's own lines is not fixed, so the whole output is searched. The line
  // proves that the real compiler ran, not only that a tab was opened.
  for (const TerminalLine& line : tab.lines)
    checked |= line.text.find("Checking task-crate") != std::string::npos;
  EXPECT_TRUE(checked);
  EXPECT_EQ(tab.run_label, "rust:check");
  EXPECT_EQ(tab.last_success, true);
  EXPECT_EQ(status_of(*f.state), "Task rust:check completed");
}

TEST(WorkspaceTaskRun, FolderStatusAndFailures) {
  TaskFixture f;
  f.ws.mkdir("sub");
  f.run(shell_task("t:pwd", "pwd", "sub"));
  TerminalTab tab = active_tab(*f.state);
  EXPECT_EQ(tab.lines[0], (TerminalLine{"sub$ bash -c pwd", 0}));
  // The output follows the command line at once: this bash task gets no Docker warning, unlike the
  // cargo task above.
  EXPECT_EQ(tab.lines[1].text, (f.ws.root() / "sub").string());
  EXPECT_EQ(tab.run_cwd, "sub");
  EXPECT_FALSE(tab.typed_command);

  f.run(shell_task("t:fail", "exit 2"));
  // A program that ran and returned a non-zero code gives the plain "failed". A refused folder or
  // a program that could not start adds its reason after a colon, as the cases below show.
  EXPECT_EQ(status_of(*f.state), "Task t:fail failed");

  f.run(shell_task("t:out", "true", "../x"));
  tab = active_tab(*f.state);
  // The reason for a refusal is the tab's last line, on stream 1, and the status repeats the same
  // text.
  const std::string outside = tab.lines.back().text;
  EXPECT_TRUE(outside.starts_with("Working directory is outside workspace root: ")) << outside;
  EXPECT_EQ(tab.lines.back().stream, 1);
  EXPECT_EQ(status_of(*f.state), "Task t:out failed: " + outside);

  // Detection follows links into folders, so a task may name one that leads out: refused.
  std::filesystem::create_directory_symlink("/etc", f.ws.path("etc_link"));
  f.run(shell_task("t:link", "pwd", "etc_link"));
  tab = active_tab(*f.state);
  EXPECT_EQ(tab.lines.back().text, "Working directory is outside workspace root: etc_link");
  EXPECT_EQ(status_of(*f.state), "Task t:link failed: " + tab.lines.back().text);

  f.run(WorkspaceTask{"t:none", "check", "vy-no-such-tool", {}, std::nullopt, "test"});
  EXPECT_EQ(status_of(*f.state), "Task t:none failed: No such file or directory");

  f.state->provider_settings.write()->locale = "ru-RU";
  // The id is checked in the running text, the success text and the failure text, since each has
  // its own Russian wording.
  start_workspace_task(f.state, shell_task("t:ru", "true"));
  EXPECT_EQ(status_of(*f.state), "Запуск t:ru");
  ASSERT_TRUE(testing::wait_run_end(*f.state, "Запуск t:ru"));
  EXPECT_EQ(status_of(*f.state), "Задача t:ru завершена");
  start_workspace_task(f.state, shell_task("t:ru2", "false"));
  ASSERT_TRUE(testing::wait_run_end(*f.state, "Запуск t:ru2"));
  EXPECT_EQ(status_of(*f.state), "Задача t:ru2 завершилась с ошибкой");
}

TEST(WorkspaceTaskRun, PythonFallsBackToPython3) {
  if (!program_on_path("python3")) GTEST_SKIP() << "no python3";
  TaskFixture f;
  // A PATH with python3 but no python.
  test::TempWorkspace bin;
  // The interpreter itself, not a version manager's shim (a script that needs more of PATH).
  const std::string python3 =
      test::run_command({"python3", "-c", "import sys; print(sys.executable)"}).out;
  ASSERT_FALSE(python3.empty());
  // The printed path ends with a line break. The last character is cut off, or the link would
  // point to a name that does not exist.
  std::filesystem::create_symlink(python3.substr(0, python3.size() - 1), bin.path("python3"));
  test::ScopedEnv env;
  // PATH is narrowed only after python3 has been run to find the interpreter, because that call
  // needs the old PATH.
  env.set("PATH", bin.root().string());
  // Only "python" is replaced. cargo is not on this PATH either, yet its name is kept.
  EXPECT_EQ(task_program("python"), "python3");
  EXPECT_EQ(task_program("cargo"), "cargo");
  f.run(WorkspaceTask{
      "python:hello", "test", "python", {"-c", "print('from python')"}, std::nullopt, "python"});
  const TerminalTab tab = active_tab(*f.state);
  EXPECT_EQ(tab.lines[0].text, f.ws.root().string() + "$ python3 -c print('from python')");
  EXPECT_EQ(tab.lines.back().text, "from python");
  EXPECT_EQ(status_of(*f.state), "Task python:hello completed");
}

TEST(WorkspaceTaskRun, ATerminalCommandAbortsTheTask) {
  TaskFixture f;
  // Bash prints its own process id first, so the tab's second line, after the command line, is the
  // id to watch. The long sleep keeps the task alive until it is aborted.
  start_workspace_task(f.state, shell_task("t:long", "echo $$; sleep 30; echo late"));
  ASSERT_TRUE(testing::wait_for([&] { return active_tab(*f.state).lines.size() >= 2; }));
  const TerminalTab started = active_tab(*f.state);
  const int pid = std::stoi(started.lines.back().text);
  // The handle is taken before the next command starts, so join() waits for the aborted task's job
  // and not for the new one. Only after that join does the status check prove that the old job did
  // not overwrite the newer text.
  TaskHandle job = testing::job_of(*f.state, started.id);
  submit_terminal_command(f.state, "echo terminal");
  ASSERT_TRUE(testing::wait_run_end(*f.state, "Running terminal command: echo terminal"));
  job.join();
  EXPECT_TRUE(testing::process_gone_soon(pid));
  EXPECT_EQ(status_of(*f.state), "Terminal command completed") << "the task wrote nothing more";
  for (const TerminalLine& line : active_tab(*f.state).lines) EXPECT_NE(line.text, "late");
}

TEST(WorkspaceTaskRun, NoTasksAndNoWorkspace) {
  // The plain fixture opens no root. A given task is then refused for the missing workspace, while
  // running the first task reports that none were detected; neither opens a tab.
  StateFixture f;
  start_workspace_task(f.state, shell_task("t", "true"));
  EXPECT_EQ(status_of(*f.state), "No workspace opened");
  run_first_workspace_task(f.state);
  EXPECT_EQ(status_of(*f.state), "No workspace tasks detected");
  EXPECT_TRUE(f.state->terminal_tabs.read()->tabs.empty());
  f.state->provider_settings.write()->locale = "ru-RU";
  run_first_workspace_task(f.state);
  EXPECT_EQ(status_of(*f.state), "Задачи workspace не обнаружены");
}

}  // namespace
}  // namespace vy::app
