/*
 * Starts real child processes and checks what comes back: the output lines of each stream, the
 * exit state, and that nothing of the process group survives. Most tests build a spec with
 * `program` or `shell` and pass it through `run`, which collects the lines until run_process
 * returns. The ChildProcess tests hold the child themselves and read and write its pipes directly.
 * Whether a process has ended is read from /proc, so the code needs Linux, along with the usual
 * shell tools.
 */
#include "core/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/process/capped_output.h"
#include "core/runtime/runtime.h"
#include "support/peak_rss.h"

namespace vy {
namespace {

using namespace std::chrono_literals;

struct Line {
  OutputStream stream;
  std::string text;
  bool operator==(const Line&) const = default;
};

// Outcome and output of one run. Lines of both streams share one list; the tests compare them per
// stream through `of`, because the order between two separate pipes depends on timing.
struct Captured {
  Result<ProcessExit> exit;
  std::vector<Line> lines;
  std::vector<std::string> of(OutputStream s) const {
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.stream == s) out.push_back(l.text);
    }
    return out;
  }
};

// The error "not run" is a placeholder, since a Result has to hold something before the call. The
// sink refers to the local `c`, so it may be called only while run_process is running.
Captured run(ProcessSpec spec, std::stop_token stop = {}) {
  Captured c{fail("not run"), {}};
  c.exit = run_process(spec, stop, [&](OutputStream s, std::string_view line) {
    // The view is copied into a string, as the lines are kept beyond the callback.
    c.lines.push_back({s, std::string(line)});
  });
  return c;
}

// No shell takes part: each argument reaches the program as one word, with its spaces and quotes.
ProcessSpec program(std::string name, std::vector<std::string> args = {}) {
  ProcessSpec spec;
  spec.program = std::move(name);
  spec.args = std::move(args);
  return spec;
}

// The sh started here is the direct child and leads the process group; whatever the script puts in
// the background is a grandchild of the test.
ProcessSpec shell(std::string script) {
  return program("sh", {"-c", std::move(script)});
}

// Polls every 5 ms for effects that no call waits for, such as the death of a grandchild. It
// returns as soon as the condition holds, so a generous limit costs time only on failure.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look after the deadline, for a condition that came true during the final sleep.
  return pred();
}

// A process that no longer runs: gone, or a zombie of some other parent (a grandchild re-parented
// to an init that reaps late still counts as killed).
bool is_dead(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string content((std::istreambuf_iterator<char>(stat)), {});
  // The state letter stands two characters after the parenthesis that closes the command name. The
  // name may contain parentheses itself, so the search runs from the end: in `12 (a) b) Z 1` it
  // finds the second one and reads Z.
  auto paren = content.rfind(')');
  return paren != std::string::npos && paren + 2 < content.size() &&
         (content[paren + 2] == 'Z' || content[paren + 2] == 'X');
}

// Stricter than is_dead: a zombie still has its /proc entry, so true means the process was also
// reaped. That suits direct children, whose reaping is up to the code under test.
bool is_gone(pid_t pid) {
  return !std::filesystem::exists("/proc/" + std::to_string(pid));
}

TEST(RunProcess, DeliversLinesOfBothStreams) {
  auto c =
      run(shell("printf 'one\\r\\ntwo\\n'; printf 'err1\\nerr2' >&2; printf "
                "'bad\\377\\376ok\\nlast'; exit 3"));
  ASSERT_TRUE(c.exit) << c.exit.error().message();
  EXPECT_EQ(c.exit->code, 3);
  EXPECT_FALSE(c.exit->signal);
  EXPECT_FALSE(c.exit->timed_out);
  EXPECT_FALSE(c.exit->aborted);
  // Covers three line rules at once: CR LF is removed as a whole, each of the two invalid bytes
  // becomes one U+FFFD, and the final text without a line end is still delivered.
  EXPECT_EQ(c.of(OutputStream::Stdout),
            (std::vector<std::string>{"one", "two", "bad\xEF\xBF\xBD\xEF\xBF\xBDok", "last"}));
  EXPECT_EQ(c.of(OutputStream::Stderr), (std::vector<std::string>{"err1", "err2"}));
}

TEST(RunProcess, ReadsLargeOutputWholeOnBothPipesAtOnce) {
  // Both pipes fill far beyond their kernel buffers at the same time: reading only one would
  // deadlock.
  auto c =
      run(shell("seq 1 30000; seq 1 30000 >&2 & head -c 100000 /dev/zero | tr '\\0' x; "
                "printf '\\n'; wait"));
  ASSERT_TRUE(c.exit);
  EXPECT_EQ(c.exit->code, 0);
  auto out = c.of(OutputStream::Stdout);
  auto err = c.of(OutputStream::Stderr);
  // 30,000 numbers and then one line of 100,000 x. The first seq ends before the rest starts, so
  // the long line comes last. The stderr seq runs beside it and writes 168,894 bytes, more than
  // the usual 64 KiB pipe buffer.
  ASSERT_EQ(out.size(), 30001u);
  EXPECT_EQ(out[29999], "30000");
  EXPECT_EQ(out[30000], std::string(100000, 'x'));
  ASSERT_EQ(err.size(), 30000u);
  EXPECT_EQ(err.back(), "30000");
}

TEST(RunProcess, LineCapBoundsTheLineAndItsCapture) {
  ProcessSpec spec =
      shell("printf 'head-'; head -c 300000 /dev/zero | tr '\\0' x; printf -- '-end'");
  spec.max_line_chars = 1000;
  auto c = run(spec);
  ASSERT_TRUE(c.exit);
  EXPECT_EQ(c.exit->code, 0);
  // The newest 1000 characters are kept: the 4 of `-end` and 996 x before them.
  EXPECT_EQ(c.of(OutputStream::Stdout), (std::vector<std::string>{std::string(996, 'x') + "-end"}));
  // The input has 5 + 300,000 + 4 characters, so 299,009 are counted as dropped.
  EXPECT_EQ(c.exit->dropped_line_chars, 300'009u - 1000u);
}

// A GiB without a line end passes through the runner and a capture of the default size in a few
// megabytes: the reader keeps only the line's newest characters.
TEST(RunProcess, GibibyteWithoutLineEndsStaysSmall) {
  constexpr size_t kBytes = size_t{1} << 30;
  std::string error;
  auto growth = test::peak_rss_growth(
      [&] {
        CappedOutput capture(120'000);
        size_t lines = 0;
        auto exit = run_process(shell("head -c " + std::to_string(kBytes) + " /dev/zero"), {},
                                [&](OutputStream, std::string_view line) {
                                  ++lines;
                                  capture.append_line(line);
                                });
        if (!exit || exit->code != 0) return std::string("run failed");
        // The results leave the measured function as one text, which comes back as the note and is
        // compared below.
        return std::to_string(lines) + " " + std::to_string(capture.char_count()) + " " +
               std::to_string(exit->dropped_line_chars);
      },
      &error);
  ASSERT_TRUE(growth) << error;
  // One callback for the whole GiB, a full capture, and all but 120,000 characters dropped by the
  // reader. The difference also fixes the default line cap at 120,000.
  EXPECT_EQ(growth->note, "1 120000 " + std::to_string(kBytes - 120'000));
  EXPECT_LE(growth->peak_growth_bytes, 20u << 20);
  std::printf("peak RSS growth for 1 GiB without line ends: %.1f MB\n",
              static_cast<double>(growth->peak_growth_bytes) / 1e6);
}

TEST(RunProcess, SpecOptionsReachTheChild) {
  auto dir = std::filesystem::temp_directory_path() / ("vy-process-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("VY_PROCESS_TEST_UNSET", "present", 1);
  // Prints five lines, checked by index below: directory, set variable, removed variable, target
  // of stdin and the mask of ignored signals. `${NAME-unset}` yields "unset" only for a variable
  // that does not exist; an empty one would print an empty line.
  ProcessSpec spec = shell(
      "pwd; echo \"$VY_SET\"; echo \"${VY_PROCESS_TEST_UNSET-unset}\"; readlink /proc/self/fd/0; "
      "grep SigIgn /proc/self/status");
  spec.cwd = dir;
  // A value sets the variable in the child; nullopt removes one that the parent has.
  spec.env = {{"VY_SET", "it's \"$set\""}, {"VY_PROCESS_TEST_UNSET", std::nullopt}};
  // The parent's variable is cleared right after the run, ahead of the first ASSERT, which could
  // leave the test early.
  auto c = run(spec);
  ::unsetenv("VY_PROCESS_TEST_UNSET");
  ASSERT_TRUE(c.exit);
  auto out = c.of(OutputStream::Stdout);
  ASSERT_EQ(out.size(), 5u);
  // The temporary directory may be reached through a symbolic link, so the expected path is
  // resolved before the comparison.
  EXPECT_EQ(std::filesystem::path(out[0]), std::filesystem::canonical(dir));
  EXPECT_EQ(out[1], "it's \"$set\"");  // arguments and values are never re-parsed by a shell
  EXPECT_EQ(out[2], "unset");
  EXPECT_EQ(out[3], "/dev/null");
  // The parent ignores SIGPIPE; the child must not inherit that (bit 13 of the mask).
  unsigned long long ignored = std::stoull(out[4].substr(out[4].find(':') + 1), nullptr, 16);
  // Signal n has bit n - 1, counted from zero: SIGPIPE is 13, which gives 1 << 12, or 0x1000.
  EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u);
  struct sigaction current {};
  // With a null new action this call just reads the setting. The parent still has to ignore
  // SIGPIPE after the child was started with the default.
  sigaction(SIGPIPE, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_IGN);
  std::filesystem::remove_all(dir);
}

TEST(RunProcess, ProgramsThatCannotStartGiveTheOsText) {
  auto dir = std::filesystem::temp_directory_path() / ("vy-nostart-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto plain = dir / "plain.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // run. A file created this way has no execute permission, which gives the expected error.
  std::ofstream(plain) << "not a program\n";
  struct Case {
    ProcessSpec spec;
    std::string message;
  };
  // The program exists here and the directory does not; the failure has to reach the caller just
  // as a failed exec does.
  ProcessSpec bad_cwd = program("sh");
  bad_cwd.cwd = dir / "no-such-dir";
  std::vector<Case> cases = {
      {program("vy-no-such-program-xyz"), "No such file or directory"},
      {program((dir / "missing").string()), "No such file or directory"},
      {program(plain.string()), "Permission denied"},
      {bad_cwd, "No such file or directory"},
  };
  for (const auto& c : cases) {
    bool called = false;
    auto r = run_process(c.spec, {}, [&](OutputStream, std::string_view) { called = true; });
    ASSERT_FALSE(r) << c.spec.program;
    EXPECT_EQ(r.error().message(), c.message) << c.spec.program;
    EXPECT_FALSE(called);
  }
  std::filesystem::remove_all(dir);
}

TEST(RunProcess, TimeLimitKillsTheGroup) {
  // `wait` keeps the shell alive after it has printed the pid of sleep, so the limit strikes while
  // both processes run.
  ProcessSpec spec = shell("echo started; sleep 100 & echo $!; wait");
  spec.time_limit = 300ms;
  auto start = std::chrono::steady_clock::now();
  auto c = run(spec);
  // Far above the 300 ms limit to allow for a slow machine, yet well below the 100 s that sleep
  // would take if it were not killed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  ASSERT_TRUE(c.exit);
  EXPECT_TRUE(c.exit->timed_out);
  EXPECT_FALSE(c.exit->aborted);
  EXPECT_FALSE(c.exit->code);
  // A process ended by a signal has no exit code, so `signal` is set and `code` stays empty.
  EXPECT_EQ(c.exit->signal, SIGKILL);
  auto out = c.of(OutputStream::Stdout);
  ASSERT_EQ(out.size(), 2u);  // lines read before the limit are kept
  // The second line is the pid of sleep, a grandchild that the test cannot wait for itself, hence
  // the polling.
  EXPECT_TRUE(eventually([&] { return is_dead(std::stoi(out[1])); }));
}

TEST(RunProcess, AbortingTheJobKillsTheWholeGroupAndReapsTheChild) {
  Runtime runtime(1);
  std::atomic<pid_t> leader{0};
  std::atomic<pid_t> grandchild{0};
  Result<ProcessExit> result = fail("not finished");
  auto job = runtime.spawn("run", [&](std::stop_token stop) {
    // The script prints its own pid first and that of sleep second. The sink stores the first
    // number in `leader` while that is still 0, and the next one in `grandchild`.
    result = run_process(shell("echo $$; sleep 100 & echo $!; wait"), stop,
                         [&](OutputStream, std::string_view line) {
                           (leader ? grandchild : leader) = std::stoi(std::string(line));
                         });
  });
  // Once the second pid has arrived, both processes exist, so the abort has a whole group to end.
  ASSERT_TRUE(eventually([&] { return grandchild != 0; }));
  EXPECT_FALSE(job.is_finished());
  job.abort();
  // `result` is a plain variable written by the job's thread; it may be read only after this join.
  job.join();
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->aborted);
  EXPECT_FALSE(result->timed_out);
  EXPECT_TRUE(is_gone(leader));  // reaped, not a zombie
  EXPECT_TRUE(eventually([&] { return is_dead(grandchild); }));
}

TEST(RunProcess, LeaderExitDoesNotEndCaptureWhileAGrandchildWrites) {
  // The subshell inherits stdout and holds the pipe open after sh has exited. Reading has to go on
  // to the end of the pipe, while the exit code is still that of sh.
  auto c = run(shell("(sleep 0.2; echo late) & echo early"));
  ASSERT_TRUE(c.exit);
  EXPECT_EQ(c.exit->code, 0);
  EXPECT_EQ(c.of(OutputStream::Stdout), (std::vector<std::string>{"early", "late"}));
}

TEST(ChildProcess, DestructionKillsTheGroupAndReaps) {
  pid_t leader = 0;
  pid_t grandchild = 0;
  {
    // The inner block ends the life of `child`, and its destructor is what the checks after the
    // block are about.
    auto child = ChildProcess::spawn(shell("sleep 100 & echo $!; wait"));
    ASSERT_TRUE(child) << child.error().message();
    leader = child->pid();
    EXPECT_EQ(::getpgid(leader), leader);  // its own process group
    std::string text;
    char buffer[64];
    // The pid may arrive in pieces, so reading goes on to the line end. The 5 s poll makes a
    // silent child a failure instead of a hang.
    while (text.find('\n') == std::string::npos) {
      pollfd p{child->stdout_fd(), POLLIN, 0};
      ASSERT_GT(::poll(&p, 1, 5000), 0);
      ssize_t n = ::read(child->stdout_fd(), buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      text.append(buffer, static_cast<size_t>(n));
    }
    grandchild = std::stoi(text);
  }
  // Checked once, without polling: the destructor has to have reaped the leader by the time it
  // returns.
  EXPECT_TRUE(is_gone(leader));
  EXPECT_TRUE(eventually([&] { return is_dead(grandchild); }));
}

TEST(ChildProcess, ExitedChildrenAreReapedAndFdsDoNotLeak) {
  // Deliberately without O_CLOEXEC, at a number ls itself would not use.
  int opened = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(opened, 0);
  // dup2 gives a descriptor without the close-on-exec flag, so an exec alone would pass it on. The
  // child then lists its own open descriptors, and 100 must not be among them.
  int leaked = ::dup2(opened, 100);
  ::close(opened);
  ASSERT_EQ(leaked, 100);
  auto c = run(program("ls", {"/proc/self/fd"}));
  ::close(leaked);
  ASSERT_TRUE(c.exit);
  for (const auto& fd : c.of(OutputStream::Stdout)) EXPECT_NE(fd, std::to_string(leaked));

  std::vector<pid_t> pids;
  for (int i = 0; i < 5; ++i) {
    auto child = ChildProcess::spawn(program("true"));
    ASSERT_TRUE(child);
    pids.push_back(child->pid());
    auto exit = child->wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
  }
  // wait has to reap as well as report: right after it, not even a zombie entry may be left.
  for (pid_t pid : pids) EXPECT_TRUE(is_gone(pid)) << pid;
}

}  // namespace
}  // namespace vy

namespace vy {
namespace {

// Collects until end of file, a read error, or 5 s without new data, and returns what it has. The
// caller cannot tell these apart, so it compares the text.
std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

TEST(ChildProcess, PipedStdinAndWritesToADeadChildGiveEpipe) {
  ProcessSpec spec = program("cat");
  spec.pipe_stdin = true;
  auto child = ChildProcess::spawn(spec);
  ASSERT_TRUE(child);
  ASSERT_EQ(::write(child->stdin_fd(), "hello\n", 6), 6);
  // cat ends when its stdin does. Without this close, read_all would run into its time limit and
  // the wait below would block.
  child->close_stdin();
  EXPECT_EQ(read_all(child->stdout_fd()), "hello\n");
  EXPECT_EQ(child->wait()->code, 0);

  ProcessSpec quits = program("true");
  quits.pipe_stdin = true;
  auto gone = ChildProcess::spawn(quits);
  ASSERT_TRUE(gone);
  // Waiting first ensures that the child's end of the pipe is closed. A write before that could
  // still succeed into the pipe buffer.
  ASSERT_TRUE(gone->wait());
  // SIGPIPE is ignored, so this is an error value and not the end of the test process.
  errno = 0;
  EXPECT_EQ(::write(gone->stdin_fd(), "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
}

}  // namespace
}  // namespace vy
