#pragma once
// A watched workspace for the indexer's sequence tests: a real temp folder, the real inotify
// watcher and loop, and the check that the watched graph settles on what a fresh build of the same
// files gives.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/graph/graph_index.h"
#include "core/indexer/build.h"
#include "core/indexer/graph_dump.h"
#include "core/indexer/watch.h"
#include "core/runtime/runtime.h"
#include "support/temp_workspace.h"

namespace vy::test {

class WatchedWorkspace {
 public:
  explicit WatchedWorkspace(std::string_view prefix) : ws_(prefix) {}
  ~WatchedWorkspace() { stop(); }

  TempWorkspace& files() { return ws_; }
  const GraphIndex& index() const { return index_; }
  Runtime& runtime() { return runtime_; }

  // Builds the index over `root` (the workspace folder unless given) and starts its watch.
  void start(std::optional<std::filesystem::path> root = std::nullopt, IndexOptions options = {}) {
    index_ = new_graph_index(root.value_or(ws_.root()));
    options_ = options;
    ASSERT_TRUE(build_index(runtime_, index_, {}, {}, options));
    {
      std::lock_guard lock(mirror_mutex_);
      mirror_ = Mirror::of(snapshot_graph_index(index_));
    }
    auto callback = std::make_shared<GraphChangeCallback>(
        [this](std::filesystem::path path, FileChangeKind kind, GraphDelta delta) {
          std::lock_guard lock(mirror_mutex_);
          mirror_.apply(delta);
          if (path == index_.root) root_reports_.push_back(kind);
          ++callbacks_;
        });
    WatchLoopOptions loop;
    loop.index = options;
    auto watch = start_workspace_watch(runtime_, index_, callback, loop);
    ASSERT_TRUE(watch) << watch.error().chain_text();
    watch_ = std::move(*watch);
  }

  void stop() {
    if (!watch_) return;
    TaskHandle loop = watch_->loop();
    watch_.reset();
    loop.join();
  }

  GraphDump fresh_dump() {
    GraphIndex fresh = new_graph_index(index_.root);
    EXPECT_TRUE(build_index(runtime_, fresh, {}, {}, options_));
    return dump_graph(fresh);
  }

  // Waits for the watched graph to equal a fresh build of what is on disk (the events of the last
  // changes may still be on their way); a failure shows what differs.
  ::testing::AssertionResult settles_on_fresh_build(
      std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
    const GraphDump fresh = fresh_dump();
    const auto until = std::chrono::steady_clock::now() + limit;
    GraphDump watched;
    for (;;) {
      watched = dump_graph(index_);
      if (watched == fresh) return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionFailure() << "watched graph differs from a fresh build:\n"
                                         << dump_difference(watched, fresh);
  }

  size_t callbacks() const { return callbacks_; }

  // The kinds of the reports that named the root, in order.
  std::vector<FileChangeKind> root_reports() {
    std::lock_guard lock(mirror_mutex_);
    return root_reports_;
  }

  // The graph as the callbacks' deltas told it, applied to the graph after the build, equals the
  // graph itself: no change went unreported. Call once the graph has settled (the last callback
  // may still be on its way).
  ::testing::AssertionResult deltas_tell_every_change(
      std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      Mirror graph = Mirror::of(snapshot_graph_index(index_));
      std::unique_lock lock(mirror_mutex_);
      if (graph.nodes == mirror_.nodes && graph.edges == mirror_.edges)
        return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() >= until) return mirror_difference(graph);
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  struct Mirror;
  ::testing::AssertionResult mirror_difference(const Mirror& graph) const {
    size_t node_diff = 0;
    for (const auto& [id, node] : graph.nodes) {
      auto it = mirror_.nodes.find(id);
      node_diff += it == mirror_.nodes.end() || !(it->second == node);
    }
    for (const auto& [id, node] : mirror_.nodes) node_diff += !graph.nodes.contains(id);
    std::vector<GraphEdge> missing, extra;
    std::set_difference(graph.edges.begin(), graph.edges.end(), mirror_.edges.begin(),
                        mirror_.edges.end(), std::back_inserter(missing), Mirror::Less{});
    std::set_difference(mirror_.edges.begin(), mirror_.edges.end(), graph.edges.begin(),
                        graph.edges.end(), std::back_inserter(extra), Mirror::Less{});
    return ::testing::AssertionFailure()
           << node_diff << " nodes differ, " << missing.size() << " edges unreported as added, "
           << extra.size() << " unreported as removed";
  }

  // Nodes by id and the set of edges (parallel ones count once), as deltas describe a graph.
  struct Mirror {
    struct Less {
      bool operator()(const GraphEdge& a, const GraphEdge& b) const {
        return std::tie(a.from, a.to, a.kind) < std::tie(b.from, b.to, b.kind);
      }
    };
    std::map<NodeIndex, GraphNode> nodes;
    std::set<GraphEdge, Less> edges;

    static Mirror of(const GraphSnapshot& snapshot) {
      Mirror mirror;
      for (const GraphNode& node : snapshot.nodes) mirror.nodes.emplace(node.id, node);
      mirror.edges.insert(snapshot.edges.begin(), snapshot.edges.end());
      return mirror;
    }
    void apply(const GraphDelta& delta) {
      for (NodeIndex id : delta.removed_node_ids) nodes.erase(id);
      for (const GraphNode& node : delta.upserted_nodes) nodes.insert_or_assign(node.id, node);
      for (const GraphEdge& edge : delta.removed_edges) edges.erase(edge);
      edges.insert(delta.added_edges.begin(), delta.added_edges.end());
    }
  };

  TempWorkspace ws_;
  Runtime runtime_{4};
  GraphIndex index_;
  IndexOptions options_;
  std::optional<WorkspaceWatch> watch_;
  std::atomic<size_t> callbacks_{0};
  std::mutex mirror_mutex_;
  Mirror mirror_;
  std::vector<FileChangeKind> root_reports_;
};

}  // namespace vy::test
