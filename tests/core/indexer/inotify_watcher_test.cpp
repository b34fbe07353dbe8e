/*
 * Runs a real inotify watcher over temporary folders and checks which events it reports and how
 * many folders it holds a watch on. Events arrive through the callback of a Recorder while the
 * test body polls that recorder, so its list is shared under a mutex. Changes are waited for with
 * a time limit, because they are reported some time after the file operation that caused them. The
 * cases follow folders that appear, move in, move out or are skipped, and a root that vanishes and
 * comes back.
 */
#include "core/indexer/inotify_watcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/indexer/index_test_helpers.h"
#include "support/temp_workspace.h"

namespace vy {
namespace {

using test::eventually;
using test::TempWorkspace;
namespace fs = std::filesystem;

// The callback captures this, so a recorder has to outlive the watcher that calls it; the tests
// declare it first so that it is destroyed last.
struct Recorder {
  std::mutex mutex;
  std::vector<std::pair<WatcherEventKind, fs::path>> events;

  WatcherCallback callback() {
    return [this](Result<WatcherEvent> event) {
      // A failed result is dropped here, so a watcher error shows up in a test just as an expected
      // event that never comes.
      if (!event) return;
      std::lock_guard lock(mutex);
      for (const fs::path& path : event->paths) events.emplace_back(event->kind, path);
    };
  }
  bool saw(WatcherEventKind kind, const fs::path& path) {
    std::lock_guard lock(mutex);
    for (const auto& [k, p] : events) {
      if (k == kind && p == path) return true;
    }
    return false;
  }
};

TEST(InotifyWatcher, NewFoldersAreWatchedAndTheirEntriesReported) {
  TempWorkspace ws;
  ws.mkdir("existing/sub");
  Recorder recorder;
  auto watcher = InotifyWatcher::create(recorder.callback(), [](const fs::path& folder) {
    return folder.filename() == "node_modules";
  });
  ASSERT_TRUE(watcher);
  ASSERT_TRUE((*watcher)->watch_recursive(ws.root()));
  // The root, existing and existing/sub make 3.
  EXPECT_EQ((*watcher)->watched_folder_count(), 3u);

  ws.write_file("existing/sub/a.txt", "a");
  EXPECT_TRUE(eventually([&] {
    return recorder.saw(WatcherEventKind::Created, ws.path("existing/sub/a.txt")) &&
           recorder.saw(WatcherEventKind::Modified, ws.path("existing/sub/a.txt"));
  }));

  // A tree made elsewhere and moved in: its entries are reported, its folders watched.
  TempWorkspace outside;
  outside.write_file("tree/deep/b.txt", "b");
  // A rename moves the whole tree in one step, so nothing is written under the root for b.txt; its
  // Created event has to come from looking inside the folder that arrived.
  fs::rename(outside.path("tree"), ws.path("tree"));
  EXPECT_TRUE(eventually([&] {
    return recorder.saw(WatcherEventKind::Created, ws.path("tree")) &&
           recorder.saw(WatcherEventKind::Created, ws.path("tree/deep/b.txt"));
  }));
  // Written once the moved tree has been reported, so this event shows that the nested folder has
  // a watch of its own.
  ws.write_file("tree/deep/c.txt", "c");
  EXPECT_TRUE(eventually(
      [&] { return recorder.saw(WatcherEventKind::Modified, ws.path("tree/deep/c.txt")); }));

  // Moved away: reported removed, and no longer watched under the old name.
  fs::rename(ws.path("tree"), outside.path("gone"));
  EXPECT_TRUE(eventually([&] { return recorder.saw(WatcherEventKind::Removed, ws.path("tree")); }));
  // The watches on tree and tree/deep have to go, which brings the count from 5 back to 3.
  EXPECT_TRUE(eventually([&] { return (*watcher)->watched_folder_count() == 3u; }));

  ws.write_file("node_modules/pkg/index.js", "x");
  EXPECT_TRUE(
      eventually([&] { return recorder.saw(WatcherEventKind::Created, ws.path("node_modules")); }));
  // The filter stops the descent, not the report: node_modules itself is seen, its content is not.
  EXPECT_FALSE(recorder.saw(WatcherEventKind::Created, ws.path("node_modules/pkg")));
}

TEST(InotifyWatcher, ARootRemovedOrMovedAwayIsGoneUntilAFolderOfItsPathIsBack) {
  TempWorkspace base;
  const fs::path root = base.mkdir("ws");
  base.mkdir("ws/sub");
  struct Case {
    const char* name;
    std::function<void()> leave;
  };
  const std::vector<Case> cases = {
      {"removed with everything in it", [&] { fs::remove_all(root); }},
      {"moved away", [&] { fs::rename(root, base.path("moved")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the target of the rename; removing a path that does not exist is no error. Each case
    // ends with ws and ws/sub made again, which is the state the next one starts from.
    fs::remove_all(base.path("moved"));
    Recorder recorder;
    auto watcher = InotifyWatcher::create(recorder.callback());
    ASSERT_TRUE(watcher);
    ASSERT_TRUE((*watcher)->watch_recursive(root));
    c.leave();
    ASSERT_TRUE(eventually([&] { return recorder.saw(WatcherEventKind::RootGone, root); }));
    EXPECT_TRUE(eventually([&] { return (*watcher)->watched_folder_count() == 0u; }));
    // What the old folder goes through now is nothing of the root's.
    if (fs::exists(base.path("moved"))) base.write_file("moved/sub/x.txt", "x");

    // Made again, with a folder inside before the watch comes back.
    base.write_file("ws/sub/a.txt", "a");
    ASSERT_TRUE(eventually([&] { return recorder.saw(WatcherEventKind::RootBack, root); }));
    // The root and sub make 2, so a folder that was already inside when the watch came back is
    // counted too.
    EXPECT_TRUE(eventually([&] { return (*watcher)->watched_folder_count() == 2u; }));
    base.write_file("ws/sub/b.txt", "b");
    EXPECT_TRUE(eventually(
        [&] { return recorder.saw(WatcherEventKind::Modified, base.path("ws/sub/b.txt")); }));
    // Checked after b.txt has been seen, which was written later than x.txt. The old folder may be
    // reported neither under its new path nor under the root's.
    EXPECT_FALSE(recorder.saw(WatcherEventKind::Modified, base.path("moved/sub/x.txt")));
    EXPECT_FALSE(recorder.saw(WatcherEventKind::Modified, root / "sub/x.txt"));
  }
}

TEST(InotifyWatcher, MissingFolderCannotBeWatched) {
  Recorder recorder;
  auto watcher = InotifyWatcher::create(recorder.callback());
  ASSERT_TRUE(watcher);
  EXPECT_FALSE((*watcher)->watch_recursive("/nonexistent/vy-watch-test"));
}

}  // namespace
}  // namespace vy
