// The real program and the crash child, run as child processes against a temporary state folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "crash_log_lines.h"
#include "live_child.h"
#include "support/run_command.h"
#include "support/temp_workspace.h"
#include "support/test_dirs.h"

namespace vy::app {
namespace {

const std::string kOstrel = std::string(VY_BINARY_DIR) + "/bin/ostrel";
const std::string kCrashChild = std::string(VY_BINARY_DIR) + "/bin/vy_crash_child";
using namespace std::chrono_literals;
using testing::lines_of;
using testing::LiveChild;
using testing::messages_of;

// Runs the program to its end and collects its output. The program closes itself after the first
// frame, so no test has to stop it, and the bus address names a socket that does not exist, which
// keeps the run away from the user's session bus.
test::CommandResult run_ostrel(const test::TempWorkspace& ws,
                               std::vector<std::pair<std::string, std::optional<std::string>>> env,
                               const std::filesystem::path& cwd = {}) {
  test::CommandOptions options;
  options.cwd = cwd;
  options.env = {{"QT_QPA_PLATFORM", "offscreen"},
                 {"OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME", "1"},
                 {"OSTREL_STATE_DIR", ws.path("state").string()},
                 {"OSTREL_LOG", std::nullopt},
                 {"NO_COLOR", std::nullopt},
                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vy-no-bus"}};
  // The caller's entries go after the defaults. Tests that repeat a name, such as OSTREL_LOG or
  // OSTREL_STATE_DIR, rely on the later entry winning.
  for (auto& e : env) options.env.push_back(std::move(e));
  options.timeout = std::chrono::seconds(60);
  return test::run_command({kOstrel}, options);
}

TEST(OstrelProcess, ClosingTheWindowWritesShutdownCleanAfterStartupAndExitsZero) {
  test::TempWorkspace ws("ostrel-run");
  auto result = run_ostrel(ws, {});
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The whole list is compared, so any further timestamped message, such as a panic entry, fails
  // the test too.
  EXPECT_EQ(messages_of(ws.read_file("state/crash.log")),
            (std::vector<std::string>{"startup", "shutdown clean"}));

  // A second run appends its own pair.
  ASSERT_EQ(run_ostrel(ws, {}).exit_code, 0);
  EXPECT_EQ(messages_of(ws.read_file("state/crash.log")),
            (std::vector<std::string>{"startup", "shutdown clean", "startup", "shutdown clean"}));
}

TEST(OstrelProcess, LogsTheVersionAndTheShownWindowAndFiltersByOstrelLog) {
  test::TempWorkspace ws("ostrel-run");
  auto plain = run_ostrel(ws, {});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_NE(plain.out.find("Ostrel 0.1.68 starting"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("main window shown"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find("\x1b["), std::string::npos) << "no colour into a pipe: " << plain.out;

  // The start line is logged below warn level, so this filter must remove it.
  auto quiet = run_ostrel(ws, {{"OSTREL_LOG", "warn"}});
  ASSERT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out.find("Ostrel"), std::string::npos) << quiet.out;

  auto garbage = run_ostrel(ws, {{"OSTREL_LOG", "not a filter!"}});  // falls back to info
  ASSERT_EQ(garbage.exit_code, 0);
  EXPECT_NE(garbage.out.find("Ostrel"), std::string::npos);
}

// Unlike run_ostrel, this does not ask the program to close after its first frame, so the child
// keeps running until a signal ends it, unless the caller adds that variable.
LiveChild::Env ostrel_env(const test::TempWorkspace& ws, LiveChild::Env more) {
  LiveChild::Env env = {{"QT_QPA_PLATFORM", "offscreen"},
                        {"OSTREL_STATE_DIR", ws.path("state").string()},
                        {"OSTREL_LOG", std::nullopt},
                        {"NO_COLOR", std::nullopt},
                        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vy-no-bus"}};
  for (auto& e : more) env.push_back(std::move(e));
  return env;
}

TEST(OstrelProcess, LogsInColourOnlyOnATerminalAndNeverWithNoColor) {
  test::TempWorkspace ws("ostrel-run");
  // Unset and empty NO_COLOR both leave the colours on; only a non-empty value turns them off.
  for (const auto& [no_color, coloured] : std::vector<std::pair<std::optional<std::string>, bool>>{
           {std::nullopt, true}, {"", true}, {"1", false}}) {
    SCOPED_TRACE(no_color.value_or("(unset)"));
    LiveChild child(
        {kOstrel},
        ostrel_env(ws, {{"OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME", "1"}, {"NO_COLOR", no_color}}),
        /*on_terminal=*/true);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.wait_exit(60s), 0) << child.output();
    EXPECT_NE(child.output().find("main window shown"), std::string::npos) << child.output();
    // Comparing with the expected flag checks both ways: escape sequences must be there in the
    // first two cases and absent in the third.
    EXPECT_EQ(child.output().find("\x1b[") != std::string::npos, coloured) << child.output();
  }
}

// The parameter is the number of the signal to send.
class ShutdownSignal : public ::testing::TestWithParam<int> {};

TEST_P(ShutdownSignal, EndsTheRunAsClosingTheWindowDoes) {
  test::TempWorkspace ws("ostrel-run");
  LiveChild child({kOstrel}, ostrel_env(ws, {}), /*on_terminal=*/false);
  ASSERT_TRUE(child.started());
  // Waits for the window so that the signal reaches a running program and not one still starting
  // up.
  ASSERT_TRUE(child.wait_for("main window shown", 60s)) << child.output();
  child.send(GetParam());
  // Status 0 together with "shutdown clean" shows that the signal led to an orderly end, not to
  // the default action of killing the process.
  EXPECT_EQ(child.wait_exit(60s), 0) << child.output();
  EXPECT_EQ(messages_of(ws.read_file("state/crash.log")),
            (std::vector<std::string>{"startup", "shutdown clean"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, ShutdownSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

// Each case gives the arguments, the exit status and how both streams begin. An empty expected
// start means the stream has to be empty.
TEST(OstrelProcess, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string out_starts;  // standard output begins with this
    std::string err_starts;  // standard error begins with this
  };
  const std::string usage = "Usage: ostrel [options] [folder]\n";
  test::TempWorkspace ws("ostrel-run");
  ws.write_file("a-file.txt", "not a folder");
  const std::string missing = ws.path("missing/folder").string();
  const std::string file = ws.path("a-file.txt").string();
  const std::vector<Case> cases = {
      {{"--help"}, 0, usage, ""},
      {{"-h"}, 0, usage, ""},
      {{"--version"}, 0, "Ostrel 0.1.68\n", ""},
      {{"-V"}, 0, "Ostrel 0.1.68\n", ""},
      {{"--bogus"}, 2, "", "ostrel: unknown option '--bogus'\n\n" + usage},
      {{"a", "b"}, 2, "", "ostrel: unexpected argument 'b'\n\n" + usage},
      {{missing}, 2, "", "ostrel: not a folder: " + missing + "\n"},
      {{"--", file}, 2, "", "ostrel: not a folder: " + file + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> argv{kOstrel};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    test::CommandOptions options;
    // The cases share one state folder that the test never creates, so the single check after the
    // loop covers them all.
    options.env = {{"OSTREL_STATE_DIR", ws.path("state").string()}};
    auto result = test::run_command(argv, options);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    EXPECT_TRUE(result.out.starts_with(c.out_starts)) << result.out;
    EXPECT_TRUE(result.err.starts_with(c.err_starts)) << result.err;
    // starts_with("") is true for any text, so a stream that should stay silent needs this exact
    // comparison.
    if (c.out_starts.empty()) {
      EXPECT_EQ(result.out, "");
    }
    if (c.err_starts.empty()) {
      EXPECT_EQ(result.err, "");
    }
  }
  // Printing the help or the version, or refusing an argument, is not a run: nothing is stored,
  // not even the crash log.
  EXPECT_FALSE(std::filesystem::exists(ws.path("state")));

  // A folder is accepted (opening it is not wired in yet).
  test::CommandOptions run_options;
  // This is a real run, which writes a crash log to the state folder, so it has to come after the
  // check that the folder does not exist.
  run_options.env = {{"QT_QPA_PLATFORM", "offscreen"},
                     {"OSTREL_TEST_CLOSE_AFTER_FIRST_FRAME", "1"},
                     {"OSTREL_STATE_DIR", ws.path("state").string()},
                     {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vy-no-bus"}};
  run_options.timeout = std::chrono::seconds(60);
  auto with_folder = test::run_command({kOstrel, ws.root().string()}, run_options);
  EXPECT_EQ(with_folder.exit_code, 0) << with_folder.err;
}

// Without a display the program says so and ends with status 1: no abort, a crash log that says
// how the run ended, nothing stored for the folder it was given, and the temporary file an
// interrupted save left is gone.
TEST(OstrelProcess, NoDisplayEndsWithStatusOneAndStoresNothing) {
  test::TempWorkspace ws("ostrel-run");
  ws.write_file("state/app-kv.json.tmp", "{\"entries\":{");
  ws.write_file("project/main.py", "print(1)\n");
  test::CommandOptions options;
  // Selects the X11 platform with a display number on which no server is expected, and unsets
  // WAYLAND_DISPLAY, so that opening the display fails.
  options.env = {{"QT_QPA_PLATFORM", "xcb"},
                 {"DISPLAY", ":64999"},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"OSTREL_STATE_DIR", ws.path("state").string()},
                 {"OSTREL_LOG", std::nullopt},
                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vy-no-bus"}};
  options.timeout = std::chrono::seconds(60);
  auto result = test::run_command({kOstrel, ws.path("project").string()}, options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  // Only the end is compared, because Qt may print messages of its own before the program's line.
  EXPECT_TRUE(result.err.ends_with("ostrel: cannot open the display\n")) << result.err;
  EXPECT_EQ(messages_of(ws.read_file("state/crash.log")),
            (std::vector<std::string>{"startup", "cannot open the display: exit with status 1"}));
  EXPECT_FALSE(std::filesystem::exists(ws.path("state/app-kv.json")));
  EXPECT_FALSE(std::filesystem::exists(ws.path("state/app-kv.json.tmp")));
}

TEST(OstrelProcess, EmptyStateFolderVariableLogsBelowTheWorkingFolder) {
  test::TempWorkspace ws("ostrel-run");
  // The working folder is the workspace, so the fallback folder lands inside it and not wherever
  // the tests were started.
  auto result = run_ostrel(ws, {{"OSTREL_STATE_DIR", ""}}, ws.root());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(messages_of(ws.read_file(".vy-ide-state/crash.log")),
            (std::vector<std::string>{"startup", "shutdown clean"}));
}

// One way to crash and the entry it must leave. The mode is passed to the child as argv[1] and
// also names the test. Thread and location are compared exactly, but the payload only by its
// start, since the text after a signal's name is left open.
struct PanicCase {
  const char* mode;
  const char* thread;
  const char* location;
  const char* payload;  // the payload starts with this
};

class CrashChild : public ::testing::TestWithParam<PanicCase> {};

// Runs the child in one mode and takes its log apart: the first line must be a timestamped panic
// entry with the expected fields, and the second a backtrace frame. The child logs nothing before
// it panics, which is why the entry can be looked for at index 0.
TEST_P(CrashChild, LeavesAPanicEntryWithABacktrace) {
  const PanicCase& c = GetParam();
  test::TempWorkspace ws("crash-child");
  test::CommandOptions options;
  options.env = {{"OSTREL_STATE_DIR", ws.root().string()}};
  auto result = test::run_command({kCrashChild, c.mode}, options);
  ASSERT_FALSE(result.timed_out);

  const auto lines = lines_of(ws.read_file("crash.log"));
  // An assertion that stops the test, because lines[0] and lines[1] are read below.
  ASSERT_GE(lines.size(), 2u) << result.err;
  auto message = testing::timestamped_message(lines[0]);
  ASSERT_TRUE(message) << lines[0];
  auto panic = testing::parse_panic_message(*message);
  ASSERT_TRUE(panic) << lines[0];
  EXPECT_EQ(panic->thread, c.thread);
  EXPECT_EQ(panic->location, c.location);
  EXPECT_TRUE(panic->payload.starts_with(c.payload)) << panic->payload;
  EXPECT_TRUE(testing::is_frame_line(lines[1])) << lines[1];
  // One entry per panic: nothing else reports the same panic again.
  size_t panics = 0;
  // Each comparison adds 0 or 1. This matters for an uncaught exception: std::terminate normally
  // ends in abort, and if the resulting SIGABRT were logged as well, the count would be 2.
  for (const auto& line : lines) panics += line.find("] panic thread=") != std::string::npos;
  EXPECT_EQ(panics, 1u) << ws.read_file("crash.log");

  if (std::string(c.mode) == "job-exception") {
    EXPECT_EQ(result.exit_code, 0);  // the job ended, the program did not
    // The child appends this line after joining the failed job, so finding it last shows that the
    // program went on past the exception.
    EXPECT_EQ(messages_of(ws.read_file("crash.log")).back(), "still running");
  } else {
    EXPECT_NE(result.exit_code, 0);
  }
}

// For the failed job, the thread is the runtime's thread_name and the location is the name given
// to spawn. The unnamed thread throws the int 42, which has no message, so a fixed text is
// expected as payload and "unknown" as thread.
INSTANTIATE_TEST_SUITE_P(
    Panics, CrashChild,
    ::testing::Values(PanicCase{"job-exception", "vy-ide-worker", "crash-child-job",
                                "job went wrong"},
                      PanicCase{"terminate", "main", "std::terminate", "uncaught on main"},
                      PanicCase{"terminate-unnamed-thread", "unknown", "std::terminate",
                                "non-string panic payload"},
                      PanicCase{"segv", "main", "signal", "fatal signal SIGSEGV "},
                      PanicCase{"abort", "main", "signal", "fatal signal SIGABRT "}),
    [](const auto& info) {
      std::string name = info.param.mode;
      // Test names may hold only letters, digits and underscores, so "job-exception" becomes
      // "job_exception".
      for (char& ch : name) ch = ch == '-' ? '_' : ch;
      return name;
    });

// exit() called by a library (the display connection's end) while workers parse and log: the
// process ends with that status, and nothing the workers read is torn down under them.
TEST(CrashChildExit, EndsWithTheStatusAndNoCrashWhileWorkersParseAndLog) {
  // Whether a worker is in the middle of a parse when exit() runs depends on timing, so one good
  // run proves little and the child is run ten times.
  for (int run = 0; run < 10; ++run) {
    test::TempWorkspace ws("crash-child");
    test::CommandOptions options;
    options.env = {{"OSTREL_STATE_DIR", ws.root().string()}};
    auto result = test::run_command({kCrashChild, "exit-while-parsing"}, options);
    ASSERT_FALSE(result.timed_out);
    // 3 is what the child passes to std::exit once its four endless workers have finished at least
    // 8 parses between them. A crash during the exit would end the process with another status.
    EXPECT_EQ(result.exit_code, 3) << "run " << run << "\n" << ws.read_file("crash.log");
    // Exactly one message: the exit is recorded as not clean, and no panic entry stands beside it.
    EXPECT_EQ(messages_of(ws.read_file("crash.log")),
              std::vector<std::string>{"exit with status 3 before a clean shutdown"})
        << "run " << run;
  }
}

TEST(CrashChildGuard, WritesTheGuardMessageAndThenThePanicEntry) {
  test::TempWorkspace ws("crash-child");
  test::CommandOptions options;
  options.env = {{"OSTREL_STATE_DIR", ws.root().string()}};
  auto result = test::run_command({kCrashChild, "guard"}, options);
  // The exception is not turned into a normal return: the guard reports it and the process still
  // fails.
  EXPECT_NE(result.exit_code, 0);
  const auto messages = messages_of(ws.read_file("crash.log"));
  // Frame lines carry no timestamp and are left out by messages_of, so just the guard's message
  // and the panic entry are counted.
  ASSERT_EQ(messages.size(), 2u) << ws.read_file("crash.log");
  EXPECT_EQ(messages[0],
            "panic guard of main caught a panic leaving the UI run: payload=left the UI run");
  // Compared by its start only. The location shows that the exception went on to std::terminate
  // after the guard had logged it, hence the order of the two messages.
  EXPECT_TRUE(
      messages[1].starts_with("panic thread=main location=std::terminate payload=left "
                              "the UI run"));
}

}  // namespace
}  // namespace vy::app
