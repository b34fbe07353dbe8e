// Every way a program writes a file is seen by the watch: after each step the watched graph settles
// on what a fresh build of the same files gives, whether or not the writer closed the file.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/indexer/parse_file.h"
#include "core/indexer/watch_test_support.h"
#include "core/support/unique_fd.h"

namespace vy {
namespace {

namespace fs = std::filesystem;

const std::string kA = "def a():\n    pass\n";
const std::string kB = "def b():\n    a()\n";
const std::string kC = "def c():\n    b()\n";

// What the steps of one case share: the watched workspace and a descriptor a step keeps open.
struct Writer {
  test::WatchedWorkspace& workspace;
  UniqueFd held;

  fs::path path(std::string_view rel) { return workspace.files().path(rel); }
  void append(std::string_view text) {
    ASSERT_EQ(::write(held.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void open_for_append(std::string_view rel) {
    held.reset(::open(path(rel).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(held.valid());
  }
  // A cut without an open: the kernel reports a modification and no close.
  void truncate(std::string_view rel, size_t size) {
    ASSERT_EQ(::truncate(path(rel).c_str(), static_cast<off_t>(size)), 0);
  }
};

struct WriterCase {
  const char* name;
  std::vector<std::function<void(Writer&)>> steps;  // the graph settles after each
};

// Well past the size limit, in whole functions, so that the cut back below it is valid text.
std::string functions_past_the_limit() {
  std::string text;
  for (int i = 0; text.size() <= kMaxIndexedFileBytes; ++i)
    text += "def p" + std::to_string(i) + "():\n    pass\n";
  return text;
}

std::vector<WriterCase> writer_cases() {
  return {
      {"truncate", {[](Writer& w) { w.truncate("m.py", kA.size()); }}},
      {"append with the file held open",
       {[](Writer& w) {
          w.open_for_append("m.py");
          // A burst of writes, none of which closes the file.
          for (int i = 0; i < 20; ++i) w.append("def d" + std::to_string(i) + "():\n    c()\n");
        },
        [](Writer& w) { w.append("def last():\n    pass\n"); }, [](Writer& w) { w.held.reset(); }}},
      {"write then close", {[](Writer& w) { w.workspace.files().write_file("m.py", kC + kA); }}},
      {"rename over", {[](Writer& w) {
         w.workspace.files().write_file("m.py.tmp", kB + "def e():\n    pass\n");
         fs::rename(w.path("m.py.tmp"), w.path("m.py"));
       }}},
      {"grown past the size limit and cut back below it",
       {[](Writer& w) {
          w.open_for_append("m.py");
          w.append(functions_past_the_limit());
          w.held.reset();
        },
        [](Writer& w) { w.truncate("m.py", (kA + kB + kC + "def p0():\n    pass\n").size()); }}},
  };
}

void run_case(const WriterCase& writer_case) {
  SCOPED_TRACE(writer_case.name);
  test::WatchedWorkspace workspace("vy-watch-writers");
  workspace.files().write_file("m.py", kA + kB + kC);
  workspace.files().write_file("use.py", "from m import b\n\n\ndef use():\n    b()\n");
  workspace.start();
  ASSERT_TRUE(workspace.settles_on_fresh_build());
  Writer writer{workspace, {}};
  for (size_t step = 0; step < writer_case.steps.size(); ++step) {
    writer_case.steps[step](writer);
    ASSERT_TRUE(workspace.settles_on_fresh_build()) << "after step " << step;
  }
  EXPECT_TRUE(workspace.deltas_tell_every_change());
}

TEST(WatchWriters, EachWaySettlesOnAFreshBuild) {
  for (const WriterCase& writer_case : writer_cases()) run_case(writer_case);
}

}  // namespace
}  // namespace vy
