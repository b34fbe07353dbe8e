/*
 * Runs the index build over real files in a temporary workspace and checks which files and symbols
 * end up in the graph and which progress calls are made on the way. Most tests write files, call
 * the fixture's build, then query index_ through the helpers in vy::test. Python files serve as
 * the simple case, one function each, so a file's symbol list shows whether it was parsed. The
 * ParseFileTask tests skip the build and look at the outcome for a single path.
 */
#include "core/indexer/build.h"
#include "core/indexer/default_languages.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>
#include <vector>

#include "core/indexer/index_test_helpers.h"
#include "core/indexer/parse_file.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using test::file_symbols;
using test::has_file;
using test::TempWorkspace;
using Progress = std::vector<std::pair<uint64_t, uint64_t>>;

// GoogleTest makes a new fixture object for each test, so index_ never carries files over from
// another test. It stays unset until build has run.
class BuildIndexTest : public ::testing::Test {
 protected:
  // Runs one build and returns its progress calls as (done, total) pairs. When out is given, root
  // is ignored and *out is copied but not written back; the rebuild test still sees the results in
  // its own variable, so copies of a GraphIndex must share one graph.
  Progress build(const std::filesystem::path& root, GraphIndex* out = nullptr) {
    GraphIndex index = out ? *out : new_graph_index(root);
    Progress calls;
    // The callback appends to calls without a lock, so it relies on progress never being reported
    // from two threads at once.
    Status built = build_index(
        runtime_, index, [&](uint64_t done, uint64_t total) { calls.emplace_back(done, total); });
    EXPECT_TRUE(built) << built.error().chain_text();
    index_ = index;
    return calls;
  }
  Runtime runtime_{2};
  GraphIndex index_;
};

// A Python file of exactly `size` bytes declaring `def name():`.
std::string python_of_size(const std::string& name, size_t size) {
  std::string text = "def " + name + "():\n    pass\n#";
  // Fills a trailing comment up to the wanted size, keeping one byte for the newline. For
  // "at_limit" the text so far is 26 bytes, so 524,288 needs 524,261 filler bytes. The size must
  // exceed the text already there, or the subtraction wraps.
  text.append(size - text.size() - 1, 'x');
  text += '\n';
  return text;
}

TEST_F(BuildIndexTest, IgnoredFoldersGiveAnEmptyBuild) {
  TempWorkspace ws;
  ws.write_file("node_modules/a/index.js", "export const a = 1;\n");
  ws.write_file("target/debug/x.rs", "fn x() {}\n");
  ws.write_file("dist/app.js", "x\n");
  // The IDE's own folders: the journal, and what an interrupted apply left.
  ws.write_file(".ostrel/task_journal.json", "{}\n");
  ws.write_file(".ostrel-staging/tx-AAAAAA/__backup/src/a.py", "def a():\n    pass\n");
  // With no files the total is 0 and there is no per-file call, only the opening one and the two
  // that end a build.
  EXPECT_EQ(build(ws.root()), (Progress{{0, 0}, {0, 0}, {0, 0}}));
  EXPECT_EQ(test::file_count(index_), 0u);
}

TEST_F(BuildIndexTest, WorkspaceBelowAFolderNamedBuildIsIndexed) {
  TempWorkspace ws;
  ws.write_file("build/app/main.py", "def main():\n    pass\n");
  ws.write_file("build/app/out/gen.py", "def gen():\n    pass\n");
  // The root itself lies under a folder with the ignored name "build". Only the path below the
  // root may be judged, or a workspace in such a place would come out empty.
  build(ws.path("build/app"));
  EXPECT_EQ(file_symbols(index_, "main.py"), (std::vector<std::string>{"main"}));
  EXPECT_FALSE(has_file(index_, "out/gen.py"));  // below the root the names still count
}

TEST_F(BuildIndexTest, SizeLimitUtf8AndFilesWithoutLanguage) {
  TempWorkspace ws;
  // The limit is inclusive: 524,288 bytes is still parsed, and one byte more is not.
  ws.write_file("at_limit.py", python_of_size("at_limit", 524'288));
  ws.write_file("over_limit.py", python_of_size("over_limit", 524'289));
  // A lone 0xE9 byte followed by "(" is not valid UTF-8, so this file is expected to have no
  // symbols even though it declares a function.
  ws.write_file("latin1.py", "def caf\xE9():\n    pass\n");
  for (const char* name :
       {"README.md", "Dockerfile", ".env", "docker-compose.yaml", "config.toml", "notes.txt"}) {
    ws.write_file(name, "text\n");
  }
  ws.write_file("image.png", "\x89PNG");
  std::ostringstream log;
  auto logger = std::make_shared<spdlog::logger>(
      "capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  // The build's messages are read through spdlog's global logger, so the capture has to be in
  // place before the build and taken out after it. Otherwise later tests would log into a local
  // stream that no longer exists.
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(logger);
  Progress calls = build(ws.root());
  spdlog::set_default_logger(previous);
  // The file over the limit says why it has no symbols; nothing else does.
  EXPECT_NE(log.str().find("over_limit.py: not parsed: 524289 bytes is over the limit of 524288 "
                           "bytes"),
            std::string::npos)
      << log.str();
  EXPECT_EQ(log.str().find("at_limit.py"), std::string::npos) << log.str();
  // Nine files count: three Python files and the six without a language. image.png is not part of
  // the total.
  EXPECT_EQ(calls.front(), (std::pair<uint64_t, uint64_t>{0, 9}));
  EXPECT_EQ(calls.back(), (std::pair<uint64_t, uint64_t>{9, 9}));
  EXPECT_EQ(file_symbols(index_, "at_limit.py"), (std::vector<std::string>{"at_limit"}));
  EXPECT_EQ(file_symbols(index_, "over_limit.py"), std::vector<std::string>{});
  EXPECT_EQ(file_symbols(index_, "latin1.py"), std::vector<std::string>{});
  for (const char* key :
       {"README.md", "Dockerfile", ".env", "docker-compose.yaml", "config.toml", "notes.txt"}) {
    EXPECT_EQ(file_symbols(index_, key), std::vector<std::string>{}) << key;
  }
  EXPECT_FALSE(has_file(index_, "image.png"));
}

TEST_F(BuildIndexTest, OneBadFileNeverFailsTheBuild) {
  TempWorkspace ws;
  ws.write_file("a.py", "def a():\n    pass\n");
  ws.write_file("mid/openapi.json", "{ not json");               // rejected by its parser
  // A plain blocking read of a FIFO with no writer waits forever, so a build that tried one here
  // would hang instead of failing.
  ASSERT_EQ(::mkfifo(ws.path("mid/pipe.py").c_str(), 0600), 0);  // stat works, read is refused
  std::filesystem::create_symlink(ws.path("missing.py"), ws.path("mid/dangling.py"));
  ws.write_file("mid/deeper/z.py", "def z():\n    pass\n");
  Progress calls = build(ws.root());
  // Four files count, the two bad ones included: a file that fails still moves progress forward,
  // or the build would never reach its total. The dangling link is not counted.
  EXPECT_EQ(calls.back(), (std::pair<uint64_t, uint64_t>{4, 4}));
  EXPECT_EQ(file_symbols(index_, "a.py"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(file_symbols(index_, "mid/deeper/z.py"), (std::vector<std::string>{"z"}));
  EXPECT_EQ(file_symbols(index_, "mid/openapi.json"), std::vector<std::string>{});
  EXPECT_EQ(file_symbols(index_, "mid/pipe.py"), std::vector<std::string>{});
  EXPECT_FALSE(has_file(index_, "mid/dangling.py"));  // links are not walked
}

TEST_F(BuildIndexTest, ProgressWithoutFollowUpPasses) {
  TempWorkspace ws;
  ws.write_file("a.py", "def a():\n    pass\n");
  ws.write_file("b.py", "def b():\n    pass\n");
  ws.write_file("c.md", "# c\n");
  // One opening call, one per applied file, then a pair around the link pass. No file here has an
  // import or a DB model, so the first of that pair stays at 3/3 instead of dropping back to 2/3.
  EXPECT_EQ(build(ws.root()), (Progress{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 3}, {3, 3}}));
}

// Outcomes reach the build in batches: counts below, at and past a batch's size, and past what
// may wait at once, must all be applied (a missed wake-up would hang the build).
TEST_F(BuildIndexTest, EveryFileIsAppliedWhateverTheirCount) {
  for (size_t count : {1, 31, 32, 33, 300}) {
    TempWorkspace ws;
    for (size_t i = 0; i < count; ++i) {
      ws.write_file("f" + std::to_string(i) + ".py",
                    "def f" + std::to_string(i) + "():\n    pass\n");
    }
    Progress calls = build(ws.root());
    // Must stop the test, since back() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (std::pair<uint64_t, uint64_t>{count, count})) << count;
    EXPECT_EQ(test::file_count(index_), count);
    // The last file is looked up by name as well, because a full progress count alone would not
    // show that its symbols were stored. For 33 files this is f32.py.
    EXPECT_EQ(file_symbols(index_, "f" + std::to_string(count - 1) + ".py"),
              (std::vector<std::string>{"f" + std::to_string(count - 1)}));
  }
}

// Files too large to parse side by side: whichever job finds no room for one goes on with another
// and comes back to it; every one is indexed.
TEST_F(BuildIndexTest, FilesLeftForLaterForWantOfRoomAreAllIndexed) {
  // Each big file is well under the 524,288 byte limit, so none is turned away for its own size;
  // together the eight come to 1.6 million bytes.
  TempWorkspace ws;
  for (int i = 0; i < 8; ++i) {
    ws.write_file("big" + std::to_string(i) + ".py",
                  python_of_size("big" + std::to_string(i), 200'000));
  }
  // Gives a job something small to take while the big files wait.
  ws.write_file("small.py", "def small():\n    pass\n");
  Progress calls = build(ws.root());
  EXPECT_EQ(calls.back(), (std::pair<uint64_t, uint64_t>{9, 9}));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(file_symbols(index_, "big" + std::to_string(i) + ".py"),
              (std::vector<std::string>{"big" + std::to_string(i)}));
  }
  EXPECT_EQ(file_symbols(index_, "small.py"), (std::vector<std::string>{"small"}));
}

TEST_F(BuildIndexTest, ProgressHoldsBelowTotalDuringTheLinkPass) {
  TempWorkspace ws;
  ws.write_file("models.prisma", "model User {\n  id Int @id\n}\n");  // a DB model
  ws.write_file("app.py", "import os\n\ndef app():\n    pass\n");     // an import
  ws.write_file("c.py", "def c():\n    pass\n");
  // 0/3, three applies, 2/3 before the link pass, 3/3 after it.
  EXPECT_EQ(build(ws.root()), (Progress{{0, 3}, {1, 3}, {2, 3}, {3, 3}, {2, 3}, {3, 3}}));
  EXPECT_EQ(file_symbols(index_, "models.prisma"), (std::vector<std::string>{"User"}));
}

TEST_F(BuildIndexTest, RebuildDropsFilesThatAreGone) {
  TempWorkspace ws;
  ws.write_file("keep.py", "def keep():\n    pass\n");
  ws.write_file("gone.py", "def gone():\n    pass\n");
  // The caller keeps this index so that the second build works on the graph the first one filled.
  GraphIndex index = new_graph_index(ws.root());
  build(ws.root(), &index);
  ASSERT_TRUE(has_file(index, "gone.py"));
  ws.remove("gone.py");
  ws.write_file("keep.py", "def kept():\n    pass\n");
  build(ws.root(), &index);
  EXPECT_FALSE(has_file(index, "gone.py"));
  // The list must hold the new name alone: applying a changed file replaces its old symbols and
  // does not add to them.
  EXPECT_EQ(file_symbols(index, "keep.py"), (std::vector<std::string>{"kept"}));
}

// A router mounted from another module under an imported prefix: the endpoint appears under the
// joined path in the mounting file, linked to the handler, whether the module summary the graph
// update reads was worked out by the parse task or at apply time.
TEST_F(BuildIndexTest, MountedRoutesAreLinkedAcrossFiles) {
  TempWorkspace ws{"vy-build-mounts"};
  ws.write_file("config.ts", "export const API_PREFIX = '/api';\n");
  ws.write_file("routes/users.ts",
                "import { Router } from 'express';\n"
                "const router = Router();\n"
                "router.get('/users', listUsers);\n"
                "export function listUsers(req, res) { res.json([]); }\n"
                "export default router;\n");
  ws.write_file("app.ts",
                "import express from 'express';\n"
                "import usersRouter from './routes/users';\n"
                "import { API_PREFIX } from './config';\n"
                "const app = express();\n"
                "app.use(API_PREFIX, usersRouter);\n");
  // Looks only at endpoints filed under app.ts, so one recorded for routes/users.ts itself cannot
  // make the test pass.
  auto mounted_endpoints = [](const GraphSnapshot& snapshot) {
    std::vector<std::string> found;
    for (const GraphNode& node : snapshot.nodes) {
      if (node.kind.tag == NodeKindTag::ApiEndpoint && node.meta.file_path == "app.ts") {
        found.push_back(node.meta.title);
      }
    }
    return found;
  };
  build(ws.root());
  // API_PREFIX is '/api' in config.ts and the router adds '/users', giving /api/users; listUsers
  // comes from the router's file. Building this title needs all three files.
  const std::vector<std::string> expected{"GET /api/users -> listUsers"};
  EXPECT_EQ(mounted_endpoints(snapshot_graph_index(index_)), expected);

  // Applying the mounting file again (its imports resolved while applying) keeps the endpoint.
  auto outcome = parse_file_task(index_.root, index_.root / "app.ts");
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->parsed && outcome->parsed->module_summary.has_value());
  apply_parsed_file(index_, std::move(*outcome), default_graph_languages());
  // Comparing the whole list also catches a second copy of the endpoint left by the repeated
  // apply.
  EXPECT_EQ(mounted_endpoints(snapshot_graph_index(index_)), expected);
}

TEST(ParseFileTask, ErrorsAndSkippedOutcomes) {
  TempWorkspace ws;
  ws.write_file("openapi.yaml", "openapi: [unclosed\n");
  ws.write_file("pic.png", "x");
  auto missing = parse_file_task(ws.root(), ws.path("nope.py"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "failed to stat " + ws.path("nope.py").string());
  auto rejected = parse_file_task(ws.root(), ws.path("openapi.yaml"));
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error().message(), "failed to parse " + ws.path("openapi.yaml").string());
  // The message names only the step and the path; the parser's own reason is kept as the cause.
  EXPECT_NE(rejected.error().cause(), nullptr);
  // A file type that is not indexed is a success with indexable set to false, not an error, so
  // callers have to look at the flag as well as the result.
  auto png = parse_file_task(ws.root(), ws.path("pic.png"));
  ASSERT_TRUE(png);
  EXPECT_FALSE(png->indexable);
  EXPECT_EQ(png->relative_path, "pic.png");
}

TEST(ParseFileTask, ParsersSeeTheWorkspaceKey) {
  TempWorkspace ws;
  ws.write_file("pkg/mod.py", "def f():\n    pass\n");
  // The task is given the full path, while the outcome carries the key relative to the root, which
  // is how files are named in the graph.
  auto outcome = parse_file_task(ws.root(), ws.path("pkg/mod.py"));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->relative_path, "pkg/mod.py");
  ASSERT_TRUE(outcome->parsed);
  EXPECT_EQ(outcome->language, LanguageId::Python);
}

}  // namespace
}  // namespace vy
