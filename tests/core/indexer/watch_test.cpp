#include "core/indexer/watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/indexer/build.h"
#include "core/indexer/index_test_helpers.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using test::eventually;
using test::file_symbols;
using test::has_file;
using test::TempWorkspace;
namespace fs = std::filesystem;

struct Change {
  fs::path path;
  FileChangeKind kind;
  GraphDelta delta;
};

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.write_file("main.py", "def main():\n    pass\n");
    index_ = new_graph_index(ws_.root());
    ASSERT_TRUE(build_index(runtime_, index_));
    callback_ = std::make_shared<GraphChangeCallback>(
        [this](fs::path path, FileChangeKind kind, GraphDelta delta) {
          std::lock_guard lock(mutex_);
          changes_.push_back({std::move(path), kind, std::move(delta)});
        });
    auto watch = start_workspace_watch(runtime_, index_, callback_);
    ASSERT_TRUE(watch) << watch.error().chain_text();
    watch_ = std::move(*watch);
  }

  // The loop drains what is queued after the watch goes; it must be done before the records go.
  void TearDown() override {
    if (!watch_) return;
    TaskHandle loop = watch_->loop();
    watch_.reset();
    loop.join();
  }

  std::optional<Change> change_for(const fs::path& path, FileChangeKind kind) {
    std::lock_guard lock(mutex_);
    for (const Change& change : changes_) {
      if (change.path == path && change.kind == kind) return change;
    }
    return std::nullopt;
  }
  // Every callback so far, for `path` or for a batch (reported under the root).
  size_t change_count() {
    std::lock_guard lock(mutex_);
    return changes_.size();
  }
  // The deltas reported since the `from`-th callback, merged.
  GraphDelta deltas_since(size_t from) {
    std::lock_guard lock(mutex_);
    GraphDelta merged;
    for (size_t i = from; i < changes_.size(); ++i) {
      const GraphDelta& d = changes_[i].delta;
      merged.removed_node_ids.insert(merged.removed_node_ids.end(), d.removed_node_ids.begin(),
                                     d.removed_node_ids.end());
      merged.upserted_nodes.insert(merged.upserted_nodes.end(), d.upserted_nodes.begin(),
                                   d.upserted_nodes.end());
      merged.removed_edges.insert(merged.removed_edges.end(), d.removed_edges.begin(),
                                  d.removed_edges.end());
      merged.added_edges.insert(merged.added_edges.end(), d.added_edges.begin(),
                                d.added_edges.end());
    }
    return merged;
  }
  bool any_change_below(const std::string& folder) {
    std::lock_guard lock(mutex_);
    return std::any_of(changes_.begin(), changes_.end(), [&](const Change& change) {
      return change.path.string().find(folder) != std::string::npos;
    });
  }

  Runtime runtime_{2};
  TempWorkspace ws_;
  GraphIndex index_;
  std::shared_ptr<GraphChangeCallback> callback_;
  std::optional<WorkspaceWatch> watch_;
  std::mutex mutex_;
  std::vector<Change> changes_;
};

TEST_F(WatchTest, CreateEditDeleteAFile) {
  const size_t before_create = change_count();
  ws_.write_file("b.py", "def first():\n    pass\n");
  // The create and the write may come as one batch or two; the last one reports the write.
  ASSERT_TRUE(eventually([&] {
    return file_symbols(index_, "b.py") == std::vector<std::string>{"first"} &&
           change_for(ws_.path("b.py"), FileChangeKind::Modified).has_value();
  }));
  // Whichever pass first saw the text reports the new nodes.
  std::vector<std::string> titles;
  for (const GraphNode& node : deltas_since(before_create).upserted_nodes)
    titles.push_back(node.meta.title);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"b.py", "first"}));

  ws_.write_file("b.py", "def second():\n    pass\n");
  EXPECT_TRUE(eventually(
      [&] { return file_symbols(index_, "b.py") == std::vector<std::string>{"second"}; }));

  ws_.remove("b.py");
  ASSERT_TRUE(eventually(
      [&] { return change_for(ws_.path("b.py"), FileChangeKind::Removed).has_value(); }));
  EXPECT_FALSE(has_file(index_, "b.py"));
  auto removed = change_for(ws_.path("b.py"), FileChangeKind::Removed);
  EXPECT_EQ(removed->delta.removed_node_ids.size(), 2u);  // the File node and `second`
  EXPECT_TRUE(removed->delta.upserted_nodes.empty());
}

TEST_F(WatchTest, FoldersWithFilesComeAndGo) {
  TempWorkspace outside;
  outside.write_file("pkg/a.py", "def a():\n    pass\n");
  outside.write_file("pkg/sub/b.py", "def b():\n    pass\n");
  fs::rename(outside.path("pkg"), ws_.path("pkg"));  // moved in: no event per file
  ASSERT_TRUE(eventually([&] {
    return file_symbols(index_, "pkg/a.py") == std::vector<std::string>{"a"} &&
           file_symbols(index_, "pkg/sub/b.py") == std::vector<std::string>{"b"};
  }));

  const size_t before_move = change_count();
  fs::rename(ws_.path("pkg"), outside.path("away"));  // moved away: no event per file either
  ASSERT_TRUE(eventually(
      [&] { return !has_file(index_, "pkg/a.py") && !has_file(index_, "pkg/sub/b.py"); }));
  // The files' nodes and their symbols, reported by whichever callbacks follow (the callback of the
  // move in may itself still be on its way).
  EXPECT_TRUE(eventually([&] { return deltas_since(before_move).removed_node_ids.size() >= 4u; }));

  ws_.write_file("made/here/c.py", "def c():\n    pass\n");
  ASSERT_TRUE(eventually(
      [&] { return file_symbols(index_, "made/here/c.py") == std::vector<std::string>{"c"}; }));
  fs::remove_all(ws_.path("made"));
  EXPECT_TRUE(eventually([&] { return !has_file(index_, "made/here/c.py"); }));
  EXPECT_TRUE(has_file(index_, "main.py"));
}

TEST_F(WatchTest, IgnoredFoldersGiveNoCallback) {
  ws_.write_file("node_modules/pkg/index.js", "export const x = 1;\n");
  ws_.write_file("sub/target/gen.py", "def gen():\n    pass\n");
  ws_.write_file(".ostrel-staging/tx-AAAAAA/staged/a.py", "def a():\n    pass\n");
  ws_.write_file(".ostrel/task_journal.json", "{}\n");
  ws_.write_file("sentinel.py", "def sentinel():\n    pass\n");
  ASSERT_TRUE(eventually(
      [&] { return file_symbols(index_, "sentinel.py") == std::vector<std::string>{"sentinel"}; }));
  EXPECT_FALSE(any_change_below("node_modules"));
  EXPECT_FALSE(any_change_below("target"));
  EXPECT_FALSE(any_change_below(".ostrel-staging"));
  EXPECT_FALSE(any_change_below(".ostrel"));
  EXPECT_FALSE(has_file(index_, "node_modules/pkg/index.js"));
}

TEST_F(WatchTest, DroppingTheWatchEndsTheLoop) {
  std::weak_ptr<GraphChangeCallback> alive = callback_;
  callback_.reset();
  ASSERT_FALSE(alive.expired());  // the loop holds it
  TaskHandle loop = watch_->loop();
  watch_.reset();
  EXPECT_TRUE(eventually([&] { return loop.is_finished(); }));
  EXPECT_TRUE(alive.expired());
}

TEST(ForwardWatchEvent, OnePathPerItemErrorsDropped) {
  auto [sender, receiver] = channel<FileChangeEvent>();
  forward_watch_event(sender, WatcherEvent{WatcherEventKind::Removed, {"/w/a", "/w/b", "/w/c"}});
  forward_watch_event(sender, fail("watcher broke"));
  forward_watch_event(sender, WatcherEvent{WatcherEventKind::Overflow, {}});
  std::vector<FileChangeEvent> got;
  while (auto item = receiver.try_recv()) got.push_back(std::move(*item));
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].kind, FileChangeKind::Removed);
    EXPECT_FALSE(got[i].rescan);
  }
  EXPECT_EQ(got[1].path, "/w/b");
  EXPECT_TRUE(got[3].rescan);
}

TEST(WatchLoop, OverflowRereadsTheWorkspace) {
  Runtime runtime(2);
  TempWorkspace ws;
  ws.write_file("a.py", "def a():\n    pass\n");
  GraphIndex index = new_graph_index(ws.root());
  auto [sender, receiver] = channel<FileChangeEvent>();
  std::vector<fs::path> seen;
  auto callback =
      std::make_shared<GraphChangeCallback>([&](fs::path path, FileChangeKind, GraphDelta delta) {
        seen.push_back(path);
        EXPECT_FALSE(delta.upserted_nodes.empty());
      });
  sender.send(FileChangeEvent{{}, FileChangeKind::Modified, true});
  sender = Sender<FileChangeEvent>();  // closed: the loop drains and ends
  run_index_watch_loop(runtime, std::move(receiver), index, callback, {}, {});
  EXPECT_EQ(seen, std::vector<fs::path>{ws.root()});
  EXPECT_EQ(file_symbols(index, "a.py"), std::vector<std::string>{"a"});
}

TEST(WatchLoop, EventsForFoldersAndMissingFiles) {
  Runtime runtime(2);
  TempWorkspace ws;
  ws.write_file("a.py", "def a():\n    pass\n");
  ws.mkdir("folder");
  GraphIndex index = new_graph_index(ws.root());
  ASSERT_TRUE(build_index(runtime, index));
  auto [sender, receiver] = channel<FileChangeEvent>();
  std::vector<std::pair<fs::path, GraphDelta>> seen;
  auto callback =
      std::make_shared<GraphChangeCallback>([&](fs::path path, FileChangeKind, GraphDelta delta) {
        seen.emplace_back(std::move(path), std::move(delta));
      });
  sender.send({ws.path("folder"), FileChangeKind::Modified, false});
  ws.remove("a.py");
  sender.send({ws.path("a.py"), FileChangeKind::Modified, false});       // gone: removed
  sender.send({ws.path("build/x.py"), FileChangeKind::Created, false});  // ignored
  sender = Sender<FileChangeEvent>();
  // No path comes due by time while the loop takes them in: the closed channel makes them due
  // together.
  WatchLoopOptions options;
  options.pause = std::chrono::minutes(1);
  options.longest_wait = std::chrono::minutes(1);
  run_index_watch_loop(runtime, std::move(receiver), index, callback, options, {});
  // Waiting together, the two paths are one batch: the folder changes nothing, the missing file
  // leaves with its symbol.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, index.root);
  EXPECT_EQ(seen[0].second.removed_node_ids.size(), 2u);
  EXPECT_TRUE(seen[0].second.upserted_nodes.empty());
  EXPECT_FALSE(has_file(index, "a.py"));
}

// A file whose text is the one the loop last indexed is not parsed again, and what leaves the graph
// leaves the record too, through its own path or through a folder of the same batch.
TEST(ApplyPathChanges, LeavesIndexedTextsAndForgetsRemovedFiles) {
  Runtime runtime(2);
  TempWorkspace ws;
  const std::string a = "def a():\n    pass\n";
  const std::string b = "def b():\n    pass\n";
  ws.write_file("pkg/m.py", a);
  GraphIndex index = new_graph_index(ws.root());
  ASSERT_TRUE(build_index(runtime, index));
  IndexedTexts texts;
  const fs::path m = ws.path("pkg/m.py");
  apply_path_changes(runtime, index, {m}, {}, &texts);
  EXPECT_TRUE(texts.knows("pkg/m.py"));

  // Told that the graph holds this text already, the batch leaves the file as it is.
  ws.write_file("pkg/m.py", b);
  texts.remember("pkg/m.py", text_hash_of(b));
  GraphDelta delta = apply_path_changes(runtime, index, {m, ws.path("pkg")}, {}, &texts);
  EXPECT_TRUE(delta.upserted_nodes.empty() && delta.removed_node_ids.empty());
  EXPECT_EQ(file_symbols(index, "pkg/m.py"), std::vector<std::string>{"a"});

  struct Case {
    const char* name;
    std::vector<std::string> removal_batch;  // after pkg/m.py is deleted
  };
  for (const Case& c : std::vector<Case>{{"by its own path", {"pkg/m.py"}},
                                         {"by its folder's walk", {"pkg", "pkg/m.py"}},
                                         {"by its folder alone", {"pkg"}}}) {
    SCOPED_TRACE(c.name);
    ws.write_file("pkg/m.py", a);
    apply_path_changes(runtime, index, {m}, {}, &texts);
    ASSERT_EQ(file_symbols(index, "pkg/m.py"), std::vector<std::string>{"a"});
    ws.remove("pkg/m.py");
    std::vector<fs::path> batch;
    for (const std::string& path : c.removal_batch) batch.push_back(ws.path(path));
    apply_path_changes(runtime, index, batch, {}, &texts);
    ASSERT_FALSE(has_file(index, "pkg/m.py"));
    EXPECT_FALSE(texts.knows("pkg/m.py"));
    // The same text again is indexed again.
    ws.write_file("pkg/m.py", a);
    apply_path_changes(runtime, index, {m}, {}, &texts);
    EXPECT_EQ(file_symbols(index, "pkg/m.py"), std::vector<std::string>{"a"});
  }
}

// A whole build writes what the loop's record does not know: a file that the build read in another
// text and that then went back to the one the loop last indexed is indexed again.
TEST(ApplyPathChanges, AWholeBuildBetweenBatchesMakesTheRecordForget) {
  Runtime runtime(2);
  TempWorkspace ws;
  const std::string a = "def a():\n    pass\n";
  const std::string b = "def b():\n    pass\n";
  ws.write_file("m.py", a);
  GraphIndex index = new_graph_index(ws.root());
  ASSERT_TRUE(build_index(runtime, index));
  IndexedTexts texts;
  apply_path_changes(runtime, index, {ws.path("m.py")}, {}, &texts);
  ASSERT_TRUE(texts.knows("m.py"));

  ws.write_file("m.py", b);
  ASSERT_TRUE(build_index(runtime, index));  // a reindex of the workspace
  ASSERT_EQ(file_symbols(index, "m.py"), std::vector<std::string>{"b"});
  ws.write_file("m.py", a);
  apply_path_changes(runtime, index, {ws.path("m.py")}, {}, &texts);
  EXPECT_EQ(file_symbols(index, "m.py"), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace vy
