// The run sequence against real bash (and the fake docker client for sandboxed runs).

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/execution/execution_plan.h"
#include "core/execution/fake_docker.h"
#include "core/execution/program_search.h"
#include "core/execution/run_command.h"
#include "core/i18n/translator.h"
#include "core/process/char_count.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs real commands through run_command_streaming and compares the two ways their output comes
// back: the captured text in the result and the lines handed to the callback during the run. The
// helpers run() and bash() collect both into this struct. Tests that end a run early have the
// script print its process ids, then look in /proc to see that those processes are gone. Sandboxed
// runs use a fake docker client and check the invocations it recorded.
struct Finished {
  Result<CommandOutput> output;
  std::vector<OutputLine> lines;
};

// The vector is filled without a lock, so this counts on the callback not running on two threads
// at once and not running after the call has returned.
Finished run(const ExecutionContext& context, const std::string& program,
             const std::vector<std::string>& args,
             std::optional<std::string> cwd_rel = std::nullopt, std::stop_token stop = {}) {
  std::vector<OutputLine> lines;
  auto output = run_command_streaming(
      context, program, args, cwd_rel, [&](const OutputLine& line) { lines.push_back(line); },
      stop);
  return Finished{std::move(output), std::move(lines)};
}

Finished bash(const ExecutionContext& context, const std::string& script) {
  return run(context, "bash", {"-c", script});
}

// EXPECT, because a function that returns a value cannot use ASSERT.
ExecutionContext context_for(const fs::path& root, std::string locale = "en") {
  auto context = new_execution_context(root, std::move(locale));
  EXPECT_TRUE(context) << context.error().message();
  return std::move(*context);
}

// Alive and not a zombie.
bool process_alive(pid_t pid) {
  // Read from /proc because signal 0 would also succeed for a zombie, which has ended but has not
  // been waited for.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The program name stands in parentheses and may itself hold spaces or parentheses, so the last
  // one counts. In "42 (a) b) S 1" the state S is two characters after it.
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// Waits up to 500 times 10 ms, about five seconds, because a killed process may take a moment to
// disappear.
bool gone_soon(pid_t pid) {
  for (int i = 0; i < 500 && process_alive(pid); ++i) std::this_thread::sleep_for(10ms);
  return !process_alive(pid);
}

TEST(RunCommand, LinesInOrderAndCapturedWithLineEnds) {
  test::TempWorkspace ws;
  const ExecutionContext context = context_for(ws.root());
  Finished r = bash(context, "echo a; echo b");
  ASSERT_TRUE(r.output) << r.output.error().message();
  EXPECT_EQ(r.output->stdout_text, "a\nb\n");
  EXPECT_EQ(r.output->stderr_text, "");
  EXPECT_TRUE(r.output->success);
  EXPECT_EQ(r.lines,
            (std::vector<OutputLine>{{"a", OutputStream::Stdout}, {"b", OutputStream::Stdout}}));
}

TEST(RunCommand, CrLfAndALastLineWithoutLineEnd) {
  test::TempWorkspace ws;
  const ExecutionContext context = context_for(ws.root());
  Finished r = bash(context, "printf 'one\\r\\ntwo'; printf 'err\\n' >&2; exit 3");
  ASSERT_TRUE(r.output);
  // A carriage return before the line feed is dropped, and the last line gains a line feed that
  // the program did not print.
  EXPECT_EQ(r.output->stdout_text, "one\ntwo\n");
  EXPECT_EQ(r.output->stderr_text, "err\n");
  EXPECT_FALSE(r.output->success);
  EXPECT_FALSE(r.output->timed_out);
  std::vector<std::string> out_lines;
  // Only stdout's own order is checked: the two streams are separate pipes, so where "err" falls
  // among the lines is not fixed.
  for (const OutputLine& line : r.lines) {
    if (line.stream == OutputStream::Stdout) out_lines.push_back(line.text);
  }
  EXPECT_EQ(out_lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(r.lines.size(), 3U);
}

TEST(RunCommand, InvalidUtf8IsReplacedAndCaptureGoesOn) {
  test::TempWorkspace ws;
  const ExecutionContext context = context_for(ws.root());
  // Octal 377 is the byte 0xFF, which no valid UTF-8 contains. It comes back as U+FFFD, the three
  // bytes EF BF BD, and the next line is still captured.
  Finished r = bash(context, "printf 'bad \\377 byte\\nnext\\n'");
  ASSERT_TRUE(r.output);
  EXPECT_EQ(r.output->stdout_text, "bad \xEF\xBF\xBD byte\nnext\n");
  EXPECT_TRUE(r.output->success);
}

TEST(RunCommand, CapKeepsExactlyTheNewestCharacters) {
  test::TempWorkspace ws;
  const ExecutionContext context = context_for(ws.root());
  // 200,000 two-byte characters in lines of 100 (plus their line feeds), the last line marked.
  Finished r =
      bash(context,
           "line=$(printf 'é%.0s' $(seq 100)); for i in $(seq 1999); do echo \"$line\"; done;"
           " echo \"${line%??}zz\"");
  ASSERT_TRUE(r.output);
  const std::string& out = r.output->stdout_text;
  // The limit counts characters, not bytes; in bytes this text is nearly twice as long.
  EXPECT_EQ(count_utf8_chars(out), 120'000U);
  EXPECT_TRUE(out.ends_with("éézz\n"));
  EXPECT_EQ(r.lines.size(), 2000U) << "every line still reaches the callback";
}

TEST(RunCommand, EveryLineArrivesWhenTheProcessExitsRightAfterPrinting) {
  test::TempWorkspace ws;
  const ExecutionContext context = context_for(ws.root());
  // Repeated because losing the last lines would depend on whether the exit is noticed before the
  // pipes are drained, which varies from run to run.
  for (int round = 0; round < 20; ++round) {
    Finished r = bash(context, "seq 1 3000; seq 1 50 >&2");
    ASSERT_TRUE(r.output);
    // 3000 lines from stdout and 50 from stderr.
    ASSERT_EQ(r.lines.size(), 3050U);
    EXPECT_TRUE(r.output->stdout_text.ends_with("\n2999\n3000\n"));
  }
}

TEST(RunCommand, TimeOutKillsAndAppendsTheMessageOutsideTheCallback) {
  test::TempWorkspace ws;
  for (const char* locale : {"en", "ru-RU"}) {
    ExecutionContext context = context_for(ws.root(), locale);
    context.timeout = 1s;
    // $$ is the shell's own process id. It is printed second, so lines[1] names the process that
    // must be gone.
    Finished r = bash(context, "echo started; echo $$; sleep 30");
    ASSERT_TRUE(r.output);
    EXPECT_FALSE(r.output->success);
    EXPECT_TRUE(r.output->timed_out);
    const std::string message = translate(locale, "execution-timeout", {{"seconds", "1"}});
    EXPECT_EQ(r.output->stderr_text, message + "\n");
    EXPECT_EQ(r.output->stdout_text.substr(0, 8), "started\n");
    ASSERT_EQ(r.lines.size(), 2U) << "the time-out text is not a line";
    EXPECT_TRUE(gone_soon(std::stoi(r.lines[1].text)));
  }
  // The loop compares against translate() itself, so the wording is pinned here.
  EXPECT_TRUE(translate("en", "execution-timeout", {{"seconds", "60"}})
                  .starts_with("Command timed out after "));
  EXPECT_TRUE(translate("ru-RU", "execution-timeout", {{"seconds", "60"}})
                  .starts_with("Команда превысила таймаут "));
}

TEST(RunCommand, AbortKillsTheWholeGroup) {
  test::TempWorkspace ws;
  const ExecutionContext context = context_for(ws.root());
  std::stop_source stop;
  std::vector<pid_t> pids;
  std::thread aborter;
  auto output = run_command_streaming(
      context, "bash", {"-c", "echo $$; sleep 100 & echo $!; sleep 100"}, std::nullopt,
      [&](const OutputLine& line) {
        pids.push_back(std::stoi(line.text));
        // The stop is requested from another thread, as soon as both ids are known and while the
        // run is still going. The script prints just two lines, so the thread is started once.
        if (pids.size() == 2) aborter = std::thread([&] { stop.request_stop(); });
      },
      stop.get_token());
  // Not joinable if the second line never came. The join stands before the assertions because a
  // return with the thread still joinable would end the program.
  if (aborter.joinable()) aborter.join();
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->cancelled);
  EXPECT_FALSE(output->success);
  ASSERT_EQ(pids.size(), 2U);
  EXPECT_TRUE(gone_soon(pids[0]));
  EXPECT_TRUE(gone_soon(pids[1]));
}

TEST(RunCommand, ABackgroundProcessHoldingThePipesDoesNotHoldTheRun) {
  test::TempWorkspace ws;
  ExecutionContext context = context_for(ws.root());
  context.timeout = 30s;  // were the pipes waited for, this would end as a time-out
  // Only stdout of the sleep is redirected; it inherits stderr, so that pipe stays open after the
  // shell has exited.
  Finished r = bash(context, "sleep 30 >/dev/null & echo $!; echo done");
  ASSERT_TRUE(r.output);
  EXPECT_TRUE(r.output->success);
  EXPECT_FALSE(r.output->timed_out);
  ASSERT_EQ(r.lines.size(), 2U);
  EXPECT_EQ(r.lines[1].text, "done");
  EXPECT_TRUE(gone_soon(std::stoi(r.lines[0].text))) << "the rest of the group is killed";
}

TEST(RunCommand, StartFailuresAndFolders) {
  test::TempWorkspace ws;
  ws.mkdir("sub/inner");
  const ExecutionContext context = context_for(ws.root());
  Finished missing = run(context, "vy-no-such-program-xyz", {});
  ASSERT_FALSE(missing.output);
  EXPECT_EQ(missing.output.error().message(), "No such file or directory");

  Finished outside = run(context, "bash", {"-c", "pwd"}, "../x");
  ASSERT_FALSE(outside.output);
  // Compared with the helper's own error, which names the folder as it was typed.
  EXPECT_EQ(outside.output.error(), cwd_outside_root_error(context, "../x"));

  // A link out of the workspace is refused like "..", before anything starts.
  std::filesystem::create_directory_symlink("/etc", ws.path("etc_link"));
  Finished linked = run(context, "bash", {"-c", "pwd"}, "etc_link");
  ASSERT_FALSE(linked.output);
  EXPECT_EQ(linked.output.error(), cwd_outside_root_error(context, "etc_link"));

  // Backslashes are taken as folder separators here too.
  Finished inner = run(context, "bash", {"-c", "pwd"}, "sub\\inner");
  ASSERT_TRUE(inner.output);
  EXPECT_EQ(inner.output->stdout_text, (ws.root() / "sub/inner").string() + "\n");

  // This folder lies inside the root by its text, so it passes the check and the failure comes
  // from the start itself, with the same message as for a missing program.
  Finished no_folder = run(context, "bash", {"-c", "pwd"}, "no/such");
  ASSERT_FALSE(no_folder.output);
  EXPECT_EQ(no_folder.output.error().message(), "No such file or directory");
}

TEST(RunCommand, ArgumentsAreNotInterpretedAndStdinIsEmpty) {
  test::TempWorkspace ws;
  ExecutionContext context = context_for(ws.root());
  context.env = {{"VY_RUN_TEST", "set"}};
  Finished r = run(
      context, "bash",
      {"-c", "printf '[%s]\\n' \"$@\"; cat; echo \"$VY_RUN_TEST\"", "x", "a b", "\"q\"", "--all"});
  ASSERT_TRUE(r.output);
  EXPECT_EQ(r.output->stdout_text, "[a b]\n[\"q\"]\n[--all]\nset\n");
}

TEST(RunCommand, RealDockerClientWithoutEngineRunsLocallyAfterTheWarning) {
  // Depends on the machine, so it is skipped where no client is installed.
  if (!program_on_path("docker")) GTEST_SKIP() << "no docker client on PATH";
  test::TempWorkspace ws;
  const ExecutionContext context = context_for(ws.root());
  Finished r = run(context, "echo", {"hi"});
  ASSERT_TRUE(r.output);
  EXPECT_EQ(r.output->stderr_text, "warning: Docker not available; running locally\n");
  EXPECT_EQ(r.output->stdout_text, "hi\n");
  // The warning goes through the callback as the first line, unlike the time-out text, which is
  // only added to the captured stderr.
  ASSERT_EQ(r.lines.size(), 2U);
  EXPECT_EQ(r.lines[0],
            (OutputLine{"warning: Docker not available; running locally", OutputStream::Stderr}));
}

// The --name of the recorded "docker run".
std::string container_of(const std::vector<std::string>& run_call) {
  // Stopping one short of the end keeps a trailing --name from being read past the list, and an
  // empty list gives an empty name.
  for (size_t i = 0; i + 1 < run_call.size(); ++i) {
    if (run_call[i] == "--name") return run_call[i + 1];
  }
  return "";
}

TEST(RunCommand, SandboxedRunRemovesItsContainerAfterTimeOutAndCancel) {
  test::TempWorkspace ws;
  // In this mode the fake prints one line and then stays running, so the run can end only by
  // time-out or by a stop request.
  test::FakeDocker docker(/*engine_up=*/true, "debian:bookworm-slim", "sleep");
  {
    ExecutionContext context = context_for(ws.root());
    context.timeout = 1s;
    Finished r = run(context, "make", {"all"});
    ASSERT_TRUE(r.output);
    EXPECT_TRUE(r.output->timed_out);
    EXPECT_EQ(r.output->stdout_text, "container started\n");
  }
  {
    const ExecutionContext context = context_for(ws.root());
    std::stop_source stop;
    std::thread aborter;
    auto output = run_command_streaming(
        context, "make", {"all"}, std::nullopt,
        [&](const OutputLine&) { aborter = std::thread([&] { stop.request_stop(); }); },
        stop.get_token());
    aborter.join();
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->cancelled);
  }
  // The two runs came one after the other, so the first removal belongs to the first run and the
  // second to the second.
  const auto runs = docker.calls_of("run");
  const auto removals = docker.calls_of("rm");
  ASSERT_EQ(runs.size(), 2U);
  ASSERT_EQ(removals.size(), 2U);
  for (size_t i = 0; i < 2; ++i) {
    const std::string name = container_of(runs[i]);
    EXPECT_TRUE(name.starts_with("vyide-"));
    // The container is removed by the name its own run was given, so the name must be known before
    // the container starts.
    EXPECT_EQ(removals[i], (std::vector<std::string>{"rm", "-f", name}));
    EXPECT_EQ(runs[i].back(), "all");
    // The program and its arguments close the docker command line, here "make" and then "all".
    EXPECT_EQ(runs[i][runs[i].size() - 2], "make");
  }
}

TEST(RunCommand, SandboxedRunThatEndsLeavesNoRemovalBehind) {
  test::TempWorkspace ws;
  test::FakeDocker docker(/*engine_up=*/true, "rust:1.78-slim");
  const ExecutionContext context = context_for(ws.root());
  Finished r = run(context, "cargo", {"check"});
  ASSERT_TRUE(r.output);
  EXPECT_TRUE(r.output->success);
  EXPECT_EQ(r.output->stdout_text, "container ran\n");
  // With the engine up and the image found, no warning about running locally is added.
  EXPECT_EQ(r.output->stderr_text, "");
  EXPECT_TRUE(docker.calls_of("rm").empty()) << "--rm removes an ended container";
}

}  // namespace
}  // namespace vy
