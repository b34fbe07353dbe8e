// The open workspace's graph against the disk at every moment of its life: real writers (git
// checkout, rm -rf, cp, mv, git clone) at a chosen step of the open's build and of a reindex's, and
// the workspace folder removed and made again. Once the events settle, the live graph and the
// published snapshot equal a fresh build of what the disk holds then.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/state/open_workspace_job.h"
#include "app/state/reindex_job.h"
#include "core/indexer/build.h"
#include "core/indexer/graph_dump.h"
#include "live_state.h"
#include "support/git_fixture.h"
#include "support/run_command.h"

namespace vy::app {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::LiveState;

constexpr int kFolders = 8;
constexpr int kFilesPerFolder = 30;

// Python and TypeScript files that import and call each other across folders. `variant` renames
// what a file declares, so that another branch changes symbols and not only bytes.
std::string module_text(int folder, int file, const std::string& variant) {
  const int to_folder = (folder + 3) % kFolders;
  const int to_file = (file * 7 + 1) % kFilesPerFolder;
  const std::string self = variant + std::to_string(folder) + "_" + std::to_string(file);
  const std::string other = "f" + std::to_string(to_folder) + "_" + std::to_string(to_file);
  if (file % 2 == 0) {
    return "from d" + std::to_string(to_folder) + ".m" + std::to_string(to_file) + " import " +
           other + "\n\n\ndef " + self + "():\n    return " + other + "()\n\n\nclass C" + self +
           ":\n    def run(self):\n        return " + self + "()\n";
  }
  return "import { " + other + " } from '../d" + std::to_string(to_folder) + "/m" +
         std::to_string(to_file) + "';\n\nexport function " + self + "() {\n  return " + other +
         "();\n}\n\nexport class K" + self + " {\n  run() {\n    return " + self + "();\n  }\n}\n";
}

std::string module_name(int folder, int file) {
  return "d" + std::to_string(folder) + "/m" + std::to_string(file) +
         (file % 2 == 0 ? ".py" : ".ts");
}

// Branch "main": folders d0..d7. Branch "other": d0..d2 rewritten, d3 and d4 deleted, d5 moved to
// e5, and two folders that main does not have. HEAD on main.
void make_two_branches(const test::GitFixture& repo) {
  for (int folder = 0; folder < kFolders; ++folder) {
    for (int file = 0; file < kFilesPerFolder; ++file)
      repo.write_file(module_name(folder, file), module_text(folder, file, "f"));
  }
  repo.commit_all("main");
  repo.git({"checkout", "-q", "-b", "other"});
  for (int folder = 0; folder < 3; ++folder) {
    for (int file = 0; file < kFilesPerFolder; ++file)
      repo.write_file(module_name(folder, file), module_text(folder, file, "g"));
  }
  repo.git({"rm", "-q", "-r", "d3", "d4"});
  repo.git({"mv", "d5", "e5"});
  for (int folder = kFolders; folder < kFolders + 2; ++folder) {
    for (int file = 0; file < kFilesPerFolder; ++file)
      repo.write_file(module_name(folder, file), module_text(folder, file, "h"));
  }
  repo.commit_all("other");
  repo.git({"checkout", "-q", "main"});
}

void back_to_main(const test::GitFixture& repo) {
  repo.git({"checkout", "-q", "-f", "main"});
  repo.git({"clean", "-q", "-f", "-d"});
}

test::GraphDump fresh_dump(Runtime& runtime, const fs::path& root) {
  GraphIndex fresh = new_graph_index(root);
  EXPECT_TRUE(build_index(runtime, fresh));
  return test::dump_graph(fresh);
}

// Waits for the workspace's graph and its published snapshot to equal a fresh build of the disk.
::testing::AssertionResult settles_on_fresh_build(LiveState& live, const fs::path& root) {
  const test::GraphDump fresh = fresh_dump(*live.runtime, root);
  std::shared_ptr<GraphIndex> index;
  test::GraphDump graph;
  test::GraphDump published;
  const bool settled = eventually([&] {
    index = live.state->workspace.read()->graph_index;
    if (!index) return false;
    graph = test::dump_graph(*index);
    published = test::dump_graph(*live.state->graph_snapshot.read());
    return graph == fresh && published == fresh;
  });
  if (settled) return ::testing::AssertionSuccess();
  if (!index) return ::testing::AssertionFailure() << "no index published";
  return ::testing::AssertionFailure()
         << "graph against a fresh build:\n"
         << test::dump_difference(graph, fresh) << "published snapshot against a fresh build:\n"
         << test::dump_difference(published, fresh);
}

// Runs a writer once, at a chosen step of the next build that reports its steps here: right after
// the walk, once half the files are applied, or once all are.
enum class Moment { Start, Middle, End };

struct BuildMoment {
  std::mutex mutex;
  Moment at = Moment::Start;
  std::function<void()> writer;  // none: nothing to do
  bool ran = false;

  void arm(Moment moment, std::function<void()> write) {
    std::lock_guard lock(mutex);
    at = moment;
    writer = std::move(write);
    ran = false;
  }
  void step(std::uint64_t done, std::uint64_t total) {
    std::lock_guard lock(mutex);
    if (!writer) return;
    const bool now = at == Moment::Start    ? true
                     : at == Moment::Middle ? done > 0 && done * 2 >= total
                                            : total > 0 && done == total;
    if (!now) return;
    std::exchange(writer, {})();
    ran = true;
  }
  bool has_run() {
    std::lock_guard lock(mutex);
    return ran;
  }
};

struct Writer {
  const char* name;
  std::function<void(const test::GitFixture&)> write;
};

std::vector<Writer> writers() {
  return {
      {"git checkout of another branch",
       [](const test::GitFixture& repo) {
         repo.git({"checkout", "-q", "other"});
       }},
      {"rm -rf of three folders",
       [](const test::GitFixture& repo) {
         test::CommandOptions options;
         options.cwd = repo.root();
         ASSERT_TRUE(test::run_command({"rm", "-rf", "d1", "d4", "d7"}, options).ok());
       }},
  };
}

const std::pair<Moment, const char*> kMoments[] = {{Moment::Start, "at the start"},
                                                   {Moment::Middle, "in the middle"},
                                                   {Moment::End, "at the end"}};

TEST(IndexFollowsDisk, ChangesWhileTheOpenBuildsTheIndexAreNotLost) {
  test::GitFixture repo;
  make_two_branches(repo);
  auto moment = std::make_shared<BuildMoment>();
  WorkspaceJobOptions options = testing::short_job_options();
  options.build_step = [moment](std::uint64_t done, std::uint64_t total) {
    moment->step(done, total);
  };
  LiveState live(options);
  for (const Writer& writer : writers()) {
    for (const auto& [at, when] : kMoments) {
      SCOPED_TRACE(std::string(writer.name) + " " + when);
      back_to_main(repo);
      moment->arm(at, [&] { writer.write(repo); });
      live.open_and_wait(repo.root());
      ASSERT_TRUE(moment->has_run());
      EXPECT_TRUE(settles_on_fresh_build(live, repo.root()));
      EXPECT_EQ(live.status(), "Indexed " + repo.root().string());
    }
  }
}

TEST(IndexFollowsDisk, ChangesWhileAReindexRebuildsTheIndexAreNotLost) {
  test::GitFixture repo;
  make_two_branches(repo);
  LiveState live;
  live.open_and_wait(repo.root());
  ASSERT_TRUE(settles_on_fresh_build(live, repo.root()));
  BuildMoment moment;
  for (const Writer& writer : writers()) {
    for (const auto& [at, when] : kMoments) {
      SCOPED_TRACE(std::string(writer.name) + " " + when);
      back_to_main(repo);
      ASSERT_TRUE(settles_on_fresh_build(live, repo.root()));
      moment.arm(at, [&] { writer.write(repo); });
      const ReindexWorkspaceJob job{live.state->workspace.read()->graph_index, live.generation(),
                                    false};
      reindex_workspace(live.state, job, {},
                        [&](std::uint64_t done, std::uint64_t total) { moment.step(done, total); });
      ASSERT_TRUE(moment.has_run());
      EXPECT_EQ(live.status(), "Reindexed");
      EXPECT_TRUE(settles_on_fresh_build(live, repo.root()));
    }
  }
}

// The workspace folder goes and a folder of its path comes again with other content: while it is
// gone the status line says so and the graph stays; once it is back it is indexed and watched.
TEST(IndexFollowsDisk, AWorkspaceFolderRemovedAndMadeAgainIsIndexedAndWatchedAgain) {
  test::GitFixture source;
  source.write_file("app/main.py", "def again():\n    return 2\n");
  source.write_file("web/page.ts", "export function page() {\n  return 1;\n}\n");
  source.commit_all("other content");
  test::TempWorkspace base("vy-root-again");
  const fs::path root = base.path("ws");
  auto run = [&](std::vector<std::string> argv) {
    test::CommandOptions options;
    options.cwd = base.root();
    options.env = source.environment();
    const test::CommandResult result = test::run_command(argv, options);
    ASSERT_TRUE(result.ok()) << argv[0] << ": " << result.err;
  };
  struct Case {
    const char* name;
    bool russian;
    bool moved;  // the folder moved away whole: the graph keeps exactly what it had
    std::function<void()> remove;
    std::function<void()> make_again;
  };
  const std::vector<Case> cases = {
      {"rm -rf, then cp -r", false, false,
       [&] {
         run({"rm", "-rf", "ws"});
       },
       [&] {
         run({"cp", "-r", source.root().string(), "ws"});
       }},
      {"mv away, then mv another in", true, true,
       [&] {
         run({"mv", "ws", "ws.old"});
       },
       [&] {
         run({"mv", "ws.new", "ws"});
       }},
      {"rm -rf, then git clone", false, false,
       [&] {
         run({"rm", "-rf", "ws"});
       },
       [&] {
         run({"git", "clone", "-q", source.root().string(), "ws"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::remove_all(base.path("ws.old"));
    base.write_file("ws/src/a.py", "def first():\n    return 1\n");
    base.write_file("ws/src/b.ts", "import { x } from './c';\nexport function b() {}\n");
    base.write_file("ws/src/c.ts", "export function x() {}\n");
    if (c.moved) fs::copy(source.root(), base.path("ws.new"), fs::copy_options::recursive);
    LiveState live;
    if (c.russian) live.set_russian();
    live.open_and_wait(root);
    ASSERT_TRUE(settles_on_fresh_build(live, root));
    const test::GraphDump before = test::dump_graph(*live.state->workspace.read()->graph_index);

    c.remove();
    const std::string gone = c.russian ? "Папка рабочей области " + root.string() + " удалена"
                                       : "Workspace folder " + root.string() + " is gone";
    ASSERT_TRUE(eventually([&] { return live.status() == gone; })) << live.status();
    if (c.moved) {
      EXPECT_EQ(test::dump_graph(*live.state->workspace.read()->graph_index), before);
      // The folder that moved away is no longer the workspace's.
      base.write_file("ws.old/src/late.py", "def late():\n    pass\n");
    }
    // A reindex meanwhile keeps the graph too.
    reindex_workspace(live.state, ReindexWorkspaceJob{live.state->workspace.read()->graph_index,
                                                      live.generation(), c.russian});
    EXPECT_EQ(live.status(), gone);
    if (c.moved) {
      EXPECT_EQ(test::dump_graph(*live.state->workspace.read()->graph_index), before);
    }

    c.make_again();
    const std::string indexed =
        c.russian ? "Индексация завершена: " + root.string() : "Indexed " + root.string();
    EXPECT_TRUE(eventually([&] { return live.status() == indexed; })) << live.status();
    EXPECT_TRUE(settles_on_fresh_build(live, root));
    base.write_file("ws/app/later.py", "def later():\n    return 3\n");
    EXPECT_TRUE(settles_on_fresh_build(live, root));
  }
}

}  // namespace
}  // namespace vy::app
