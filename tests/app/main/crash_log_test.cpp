/*
 * Exercises the crash log inside the test process: how its timestamps are formatted, and where and
 * how lines are appended. The append tests point OSTREL_STATE_DIR at a temporary folder, call
 * append_crash_log and read the file back through the crash_log_lines.h helpers. The environment
 * variable has to be set before the first append. Environment, time zone and working folder belong
 * to the whole process, so each test sets what it needs for itself.
 */
#include "app/main/crash_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "crash_log_lines.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"

namespace vy::app {
namespace {

using testing::lines_of;
using testing::messages_of;
using testing::timestamped_message;

// Runs the test's body in another working folder and comes back.
class WorkingFolder {
 public:
  // The old folder is read in the initialiser list, before the body changes it.
  explicit WorkingFolder(const std::filesystem::path& folder)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolder() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

TEST(CrashLogTimestamp, IsLocalTimeWithMilliseconds) {
  test::ScopedEnv env;
  env.set("TZ", "UTC");
  // The C library keeps the zone it last read, so tzset() follows each change of TZ.
  tzset();
  using namespace std::chrono;
  // 2025-03-07 14:05:09.042 UTC.
  const system_clock::time_point at = system_clock::from_time_t(1741356309) + milliseconds(42);
  EXPECT_EQ(crash_log_timestamp(at), "2025-03-07 14:05:09.042");
  // Microseconds are cut, not rounded: 999999 gives .999 and the second stays at 09.
  EXPECT_EQ(crash_log_timestamp(system_clock::from_time_t(1741356309) + microseconds(999999)),
            "2025-03-07 14:05:09.999");
  env.set("TZ", "UTC-3");  // three hours east of UTC
  tzset();
  EXPECT_EQ(crash_log_timestamp(at), "2025-03-07 17:05:09.042");
  env.unset("TZ");
  tzset();
}

TEST(AppendCrashLog, AppendsTimestampedLinesToAPrivateFileInTheStateFolder) {
  test::TempWorkspace ws("crash-log");
  test::ScopedEnv env;
  env.set("OSTREL_STATE_DIR", ws.path("state").string());
  append_crash_log("startup");
  append_crash_log("second line");
  EXPECT_EQ(crash_log_path(), ws.path("state") / "crash.log");

  const auto lines = lines_of(ws.read_file("state/crash.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(timestamped_message(lines[0]), "startup") << lines[0];
  EXPECT_EQ(timestamped_message(lines[1]), "second line") << lines[1];

  struct stat info {};
  ASSERT_EQ(::stat(ws.path("state/crash.log").c_str(), &info), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(ws.path("state").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(AppendCrashLog, NeverTruncatesAnExistingLog) {
  test::TempWorkspace ws("crash-log");
  test::ScopedEnv env;
  env.set("OSTREL_STATE_DIR", ws.root().string());
  // The seeded line ends in a newline, so the appended one starts a line of its own and the count
  // is 2.
  ws.write_file("crash.log", "[2020-01-01 00:00:00.000] earlier run\n");
  append_crash_log("startup");
  const auto lines = lines_of(ws.read_file("crash.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[2020-01-01 00:00:00.000] earlier run");
}

TEST(AppendCrashLog, AnExistingLogBecomesPrivate) {
  test::TempWorkspace ws("crash-log");
  test::ScopedEnv env;
  env.set("OSTREL_STATE_DIR", ws.root().string());
  ws.write_file("crash.log", "[2020-01-01 00:00:00.000] earlier run\n");
  // Set explicitly, so the starting mode does not depend on the umask.
  ASSERT_EQ(::chmod(ws.path("crash.log").c_str(), 0644), 0);
  append_crash_log("startup");
  struct stat info {};
  ASSERT_EQ(::stat(ws.path("crash.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(lines_of(ws.read_file("crash.log")).size(), 2u);
}

TEST(AppendCrashLog, NeverWritesThroughAPlantedLink) {
  test::TempWorkspace outside("crash-log-outside");
  outside.write_file("victim.txt", "untouched");
  test::TempWorkspace ws("crash-log");
  test::ScopedEnv env;
  env.set("OSTREL_STATE_DIR", ws.root().string());
  std::filesystem::create_symlink(outside.path("victim.txt"), ws.path("crash.log"));
  append_crash_log("startup");  // the line is lost, silently
  // Unchanged text shows the link was not followed, and the link still being there shows it was
  // not replaced by a regular file.
  EXPECT_EQ(outside.read_file("victim.txt"), "untouched");
  EXPECT_TRUE(std::filesystem::is_symlink(ws.path("crash.log")));
}

TEST(AppendCrashLog, EmptyStateFolderVariableFallsBackBelowTheWorkingFolder) {
  test::TempWorkspace ws("crash-log");
  test::ScopedEnv env;
  env.set("OSTREL_STATE_DIR", "");
  // Declared after ws and so destroyed before it: the process has left the folder by the time ws
  // goes.
  WorkingFolder cwd(ws.root());
  EXPECT_EQ(crash_log_folder(), ws.root() / ".vy-ide-state");
  append_crash_log("startup");
  EXPECT_EQ(messages_of(ws.read_file(".vy-ide-state/crash.log")),
            std::vector<std::string>{"startup"});
}

TEST(AppendCrashLog, UncreatableStateFolderLosesTheLineSilently) {
  test::TempWorkspace ws("crash-log");
  ws.write_file("a-file", "x");
  test::ScopedEnv env;
  // a-file is a regular file, so no folder can be created below it.
  env.set("OSTREL_STATE_DIR", ws.path("a-file/state").string());
  append_crash_log("startup");  // must neither throw nor crash
  EXPECT_FALSE(ws.exists("a-file/state/crash.log"));
  EXPECT_EQ(ws.read_file("a-file"), "x");
}

TEST(AppendCrashLog, ConcurrentAppendsKeepWholeLines) {
  test::TempWorkspace ws("crash-log");
  test::ScopedEnv env;
  env.set("OSTREL_STATE_DIR", ws.root().string());
  // Long enough that a line written in pieces would be likely to mix with another thread's.
  const std::string payload(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) append_crash_log(payload);
    });
  }
  for (auto& t : threads) t.join();
  const auto lines = lines_of(ws.read_file("crash.log"));
  // 4 threads times 25 appends; a lost or split line changes this count or fails the match below.
  ASSERT_EQ(lines.size(), 100u);
  for (const auto& line : lines) EXPECT_EQ(timestamped_message(line), payload);
}

}  // namespace
}  // namespace vy::app
