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

// Runs a command in `folder`, with `env` when given.
void run_in(const fs::path& folder, const std::vector<std::string>& argv,
            const decltype(test::CommandOptions::env)& env = {}) {
  test::CommandOptions options;
  options.cwd = folder;
  options.env = env;
  const test::CommandResult result = test::run_command(argv, options);
  ASSERT_TRUE(result.ok()) << argv[0] << ": " << result.err;
}

std::string gone_text(const fs::path& root, bool russian) {
  return russian ? "Папка рабочей области " + root.string() + " удалена"
                 : "Workspace folder " + root.string() + " is gone";
}

std::string indexed_text(const fs::path& root, bool russian) {
  return russian ? "Индексация завершена: " + root.string() : "Indexed " + root.string();
}

// The workspace folder (base/par/ws) stops being at its path, by its own name or a folder's above
// it, and a folder is at the path again: the old one back, or another with other content. While
// no folder is there the status line says so and the graph stays; once one is there it is indexed
// and watched, whichever way it came.
TEST(IndexFollowsDisk, AWorkspaceFolderRemovedAndMadeAgainIsIndexedAndWatchedAgain) {
  test::GitFixture source;
  source.write_file("app/main.py", "def again():\n    return 2\n");
  source.write_file("web/page.ts", "export function page() {\n  return 1;\n}\n");
  source.commit_all("other content");
  test::TempWorkspace base("vy-root-again");
  const fs::path root = base.path("par/ws");
  auto run = [&](std::vector<std::string> argv) {
    run_in(base.root(), argv, source.environment());
  };
  struct Case {
    const char* name;
    bool russian;
    // Where the old folder is while the path holds none (none: removed); a file written there
    // meanwhile is the workspace's only when the folder comes back.
    const char* moved_to;
    std::function<void()> remove;
    std::function<void()> make_again;
  };
  const std::string source_root = source.root().string();
  const std::vector<Case> cases = {
      {"rm -rf, then cp -r", false, nullptr,
       [&] {
         run({"rm", "-rf", "par/ws"});
       },
       [&] {
         run({"cp", "-r", source_root, "par/ws"});
       }},
      {"mv away, then mv another in", true, "par/ws.old",
       [&] {
         run({"mv", "par/ws", "par/ws.old"});
       },
       [&] {
         run({"mv", "par/ws.new", "par/ws"});
       }},
      {"rm -rf, then git clone", false, nullptr,
       [&] {
         run({"rm", "-rf", "par/ws"});
       },
       [&] {
         run({"git", "clone", "-q", source_root, "par/ws"});
       }},
      {"the parent renamed, and back", false, "par2/ws",
       [&] {
         run({"mv", "par", "par2"});
       },
       [&] {
         run({"mv", "par2", "par"});
       }},
      {"the parent renamed, and another folder made at the path", true, "par.old/ws",
       [&] {
         run({"mv", "par", "par.old"});
       },
       [&] {
         run({"mkdir", "par"});
         run({"cp", "-r", source_root, "par/ws"});
       }},
      {"the folder moved, and a link to it left at the path", false, "moved",
       [&] {
         run({"mv", "par/ws", "moved"});
       },
       [&] {
         run({"ln", "-s", base.path("moved").string(), "par/ws"});
       }},
      {"the parent removed, and made again", false, nullptr,
       [&] {
         run({"rm", "-rf", "par"});
       },
       [&] {
         run({"mkdir", "par"});
         run({"git", "clone", "-q", source_root, "par/ws"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* leftover : {"par", "par2", "par.old", "moved"})
      fs::remove_all(base.path(leftover));
    base.write_file("par/ws/src/a.py", "def first():\n    return 1\n");
    base.write_file("par/ws/src/b.ts", "import { x } from './c';\nexport function b() {}\n");
    base.write_file("par/ws/src/c.ts", "export function x() {}\n");
    fs::copy(source.root(), base.path("par/ws.new"), fs::copy_options::recursive);
    LiveState live;
    if (c.russian) live.set_russian();
    live.open_and_wait(root);
    ASSERT_TRUE(settles_on_fresh_build(live, root));
    const test::GraphDump before = test::dump_graph(*live.state->workspace.read()->graph_index);

    c.remove();
    const std::string gone = gone_text(root, c.russian);
    ASSERT_TRUE(eventually([&] { return live.status() == gone; })) << live.status();
    if (c.moved_to) {
      EXPECT_EQ(test::dump_graph(*live.state->workspace.read()->graph_index), before);
      // The folder that moved away is not the workspace's while it is away.
      base.write_file(std::string(c.moved_to) + "/src/late.py", "def late():\n    pass\n");
    }
    // A reindex meanwhile keeps the graph too.
    reindex_workspace(live.state, ReindexWorkspaceJob{live.state->workspace.read()->graph_index,
                                                      live.generation(), c.russian});
    EXPECT_EQ(live.status(), gone);
    if (c.moved_to) {
      EXPECT_EQ(test::dump_graph(*live.state->workspace.read()->graph_index), before);
    }

    c.make_again();
    const std::string indexed = indexed_text(root, c.russian);
    EXPECT_TRUE(eventually([&] { return live.status() == indexed; })) << live.status();
    EXPECT_TRUE(settles_on_fresh_build(live, root));
    base.write_file("par/ws/app/later.py", "def later():\n    return 3\n");
    EXPECT_TRUE(settles_on_fresh_build(live, root));
    EXPECT_EQ(live.status(), indexed);
  }
}

// A folder above the workspace renamed while the open's build, or a reindex, reads the files, and
// renamed back once the status line says the folder is gone: every file is read again.
TEST(IndexFollowsDisk, AParentRenamedWhileTheIndexIsBuiltAndBackIsReadWhole) {
  test::GitFixture source;
  make_two_branches(source);
  test::TempWorkspace base("vy-root-renamed");
  const fs::path root = base.path("par/ws");
  fs::create_directories(base.path("par"));
  fs::copy(source.root(), root, fs::copy_options::recursive);
  auto moment = std::make_shared<BuildMoment>();
  WorkspaceJobOptions options = testing::short_job_options();
  options.build_step = [moment](std::uint64_t done, std::uint64_t total) {
    moment->step(done, total);
  };
  auto rename_parent = [&] { run_in(base.root(), {"mv", "par", "par2"}); };
  for (const bool rebuild : {false, true}) {
    SCOPED_TRACE(rebuild ? "during a reindex" : "during the open's build");
    LiveState live(options);
    if (rebuild) {
      live.open_and_wait(root);
      ASSERT_TRUE(settles_on_fresh_build(live, root));
      BuildMoment during;
      during.arm(Moment::Middle, rename_parent);
      reindex_workspace(
          live.state,
          ReindexWorkspaceJob{live.state->workspace.read()->graph_index, live.generation(), false},
          {}, [&](std::uint64_t done, std::uint64_t total) { during.step(done, total); });
      ASSERT_TRUE(during.has_run());
    } else {
      moment->arm(Moment::Middle, rename_parent);
      live.open_and_wait(root);
      ASSERT_TRUE(moment->has_run());
    }
    ASSERT_TRUE(eventually([&] { return live.status() == gone_text(root, false); }))
        << live.status();
    run_in(base.root(), {"mv", "par2", "par"});
    EXPECT_TRUE(eventually([&] { return live.status() == indexed_text(root, false); }))
        << live.status();
    EXPECT_TRUE(settles_on_fresh_build(live, root));
  }
}

}  // namespace
}  // namespace vy::app
