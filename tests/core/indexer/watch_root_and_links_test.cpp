// The watch at the edges of the workspace: the root folder removed or moved away and made again,
// and files with several names (hard links) written through one of them. After each step the
// watched graph settles on what a fresh build of the same files gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/indexer/index_test_helpers.h"
#include "core/indexer/watch_test_support.h"
#include "support/run_command.h"

namespace vy {
namespace {

namespace fs = std::filesystem;
using test::eventually;

bool reported(test::WatchedWorkspace& workspace, FileChangeKind kind) {
  const std::vector<FileChangeKind> reports = workspace.root_reports();
  return std::find(reports.begin(), reports.end(), kind) != reports.end();
}

TEST(WatchRoot, AFolderGoneKeepsTheGraphAndOneMadeAgainIsReadAndWatched) {
  struct Case {
    const char* name;
    bool moved;  // away whole: no event of its files comes before the folder's own
  };
  for (const Case& c : {Case{"moved away", true}, Case{"removed with everything in it", false}}) {
    SCOPED_TRACE(c.name);
    test::WatchedWorkspace workspace("vy-watch-root");
    test::TempWorkspace& files = workspace.files();
    files.write_file("ws/a.py", "def a():\n    pass\n");
    files.write_file("ws/lib/b.ts", "import { c } from './c';\nexport function b() { c(); }\n");
    files.write_file("ws/lib/c.ts", "export function c() {}\n");
    const fs::path root = files.path("ws");
    workspace.start(root);
    ASSERT_TRUE(workspace.settles_on_fresh_build());
    const test::GraphDump before = test::dump_graph(workspace.index());

    if (c.moved) {
      fs::rename(root, files.path("ws.old"));
    } else {
      fs::remove_all(root);
    }
    ASSERT_TRUE(eventually([&] { return reported(workspace, FileChangeKind::Removed); }));
    if (c.moved) {
      EXPECT_EQ(test::dump_graph(workspace.index()), before);
      files.write_file("ws.old/late.py", "def late():\n    pass\n");
    }
    // A rebuild while it is gone keeps the graph as well.
    const Status rebuilt = build_index(workspace.runtime(), workspace.index());
    if (c.moved) {
      ASSERT_FALSE(rebuilt);
      EXPECT_EQ(rebuilt.error().message(), "workspace folder is gone");
      EXPECT_EQ(test::dump_graph(workspace.index()), before);
    }

    files.write_file("ws/lib/c.ts", "export function again() {}\n");
    files.write_file("ws/main.py", "def main():\n    pass\n");
    ASSERT_TRUE(eventually([&] { return reported(workspace, FileChangeKind::Created); }));
    EXPECT_TRUE(workspace.settles_on_fresh_build());
    files.write_file("ws/lib/later.ts", "export function later() {}\n");
    EXPECT_TRUE(workspace.settles_on_fresh_build());
    EXPECT_TRUE(test::has_file(workspace.index(), "lib/later.ts"));
    EXPECT_TRUE(workspace.deltas_tell_every_change());
  }
}

// A writer that keeps the file (its inode): the shell's redirection, as an editor that writes in
// place or a program's log does.
void write_in_place(const fs::path& path, const std::string& text, bool append = false) {
  test::CommandOptions options;
  options.stdin_text = text;
  const std::string redirect = append ? "cat >> \"$0\"" : "cat > \"$0\"";
  ASSERT_TRUE(test::run_command({"sh", "-c", redirect, path.string()}, options).ok());
}

void link(const fs::path& from, const fs::path& to) {
  ASSERT_TRUE(test::run_command({"ln", from.string(), to.string()}).ok());
}

bool declares(const GraphIndex& index, const std::string& key, const std::string& name) {
  const auto symbols = test::file_symbols(index, key);
  return symbols && std::find(symbols->begin(), symbols->end(), name) != symbols->end();
}

TEST(WatchLinks, AFileWrittenThroughOneNameChangesUnderEveryName) {
  struct Step {
    const char* name;
    std::function<void(test::TempWorkspace&)> run;
    std::string symbol;  // that every name declares afterwards
    std::vector<std::string> names;
  };
  const std::vector<Step> steps = {
      {"through the first name",
       [](test::TempWorkspace& ws) { write_in_place(ws.path("a.py"), "def first():\n    pass\n"); },
       "first",
       {"a.py", "b.py"}},
      {"through the second name",
       [](test::TempWorkspace& ws) {
         write_in_place(ws.path("b.py"), "def second():\n    pass\n");
       },
       "second",
       {"a.py", "b.py"}},
      {"a third name made while watched, appended to through it",
       [](test::TempWorkspace& ws) {
         link(ws.path("a.py"), ws.path("lib/c.py"));
         write_in_place(ws.path("lib/c.py"), "\n\ndef third():\n    pass\n", true);
       },
       "third",
       {"a.py", "b.py", "lib/c.py"}},
      {"a name made while watched for a file linked to none before",
       [](test::TempWorkspace& ws) {
         link(ws.path("lone.py"), ws.path("lib/lone_too.py"));
         write_in_place(ws.path("lone.py"), "def together():\n    pass\n");
       },
       "together",
       {"lone.py", "lib/lone_too.py"}},
      {"one name replaced by a rename: the others keep the old text",
       [](test::TempWorkspace& ws) {
         ws.write_file("a.py.tmp", "def renamed():\n    pass\n");
         fs::rename(ws.path("a.py.tmp"), ws.path("a.py"));
         write_in_place(ws.path("b.py"), "def kept():\n    pass\n");
       },
       "kept",
       {"b.py", "lib/c.py"}},
  };
  test::WatchedWorkspace workspace("vy-watch-links");
  test::TempWorkspace& ws = workspace.files();
  ws.write_file("a.py", "def zero():\n    pass\n");
  ws.write_file("lone.py", "def alone():\n    pass\n");
  ws.mkdir("lib");
  link(ws.path("a.py"), ws.path("b.py"));
  workspace.start();
  ASSERT_TRUE(workspace.settles_on_fresh_build());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.run(ws);
    ASSERT_TRUE(workspace.settles_on_fresh_build());
    for (const std::string& name : step.names) {
      EXPECT_TRUE(declares(workspace.index(), name, step.symbol)) << name;
    }
  }
  EXPECT_TRUE(declares(workspace.index(), "a.py", "renamed"));
  EXPECT_TRUE(workspace.deltas_tell_every_change());
}

// A workspace file's other name where the watch does not look, outside the workspace or in a
// folder it skips: a write through that name reaches the workspace's name all the same. A name
// made while the watch runs tells the workspace's folders nothing (the kernel tells a link count
// only to the file's own watch); it counts once the file is written through its workspace name.
TEST(WatchLinks, AWriteThroughANameTheWatchDoesNotSeeReachesTheWorkspaceName) {
  struct Case {
    const char* name;
    bool outside;     // the other name is outside the workspace, else in its node_modules
    bool made_later;  // the other name is made while the watch runs
  };
  for (const Case& c :
       {Case{"outside the workspace", true, false}, Case{"in node_modules", false, false},
        Case{"outside, made while watched", true, true},
        Case{"in node_modules, made while watched", false, true}}) {
    SCOPED_TRACE(c.name);
    test::TempWorkspace elsewhere("vy-watch-links-out");
    test::WatchedWorkspace workspace("vy-watch-links-in");
    test::TempWorkspace& ws = workspace.files();
    ws.write_file("src/shared.py", "def before():\n    pass\n");
    ws.write_file("node_modules/pkg/index.js", "module.exports = 1;\n");
    const fs::path other =
        c.outside ? elsewhere.path("shared.py") : ws.path("node_modules/pkg/shared.py");
    if (!c.made_later) link(ws.path("src/shared.py"), other);
    workspace.start();
    ASSERT_TRUE(workspace.settles_on_fresh_build());
    if (c.made_later) {
      link(ws.path("src/shared.py"), other);
      write_in_place(ws.path("src/shared.py"), "def between():\n    pass\n");
      ASSERT_TRUE(workspace.settles_on_fresh_build());
    }
    write_in_place(other, "def through_the_other_name():\n    pass\n");
    EXPECT_TRUE(eventually(
        [&] { return declares(workspace.index(), "src/shared.py", "through_the_other_name"); }));
    EXPECT_TRUE(workspace.settles_on_fresh_build());
    write_in_place(other, "\n\ndef appended():\n    pass\n", true);
    EXPECT_TRUE(
        eventually([&] { return declares(workspace.index(), "src/shared.py", "appended"); }));
    EXPECT_TRUE(workspace.settles_on_fresh_build());
    EXPECT_TRUE(workspace.deltas_tell_every_change());
  }
}

}  // namespace
}  // namespace vy
