#pragma once
// Opening a folder as the workspace: the background job that start_open_workspace spawns (stop the
// previous servers, roll back what an interrupted apply left, build the index with progress,
// publish the snapshot, map layout and tasks, restore the session's active file, save the recent
// list and the session, start the watcher), its progress writer, the delayed reset of the
// "complete" phase and the graph refresh the watcher starts after every applied change. Every state
// write is fenced by the workspace generation the open was started with: once another open has
// raised it, the job writes nothing more.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>

#include "app/state/app_state.h"
#include "app/state/lsp_session.h"
#include "core/indexer/build.h"
#include "core/indexer/watch.h"
#include "core/support/result.h"

namespace vy::app {

struct WorkspaceJobOptions {
  // How long "Indexing complete" stays shown after an open.
  std::chrono::milliseconds complete_linger{1200};
  // How long a previous workspace's language server may take to answer "shutdown".
  std::chrono::milliseconds lsp_shutdown_bound = kShutdownReplyBound;
  WatchLoopOptions watch;
  // Called after each step of the open's and the reindex's builds, on the build's thread, for
  // tests that change the files at a chosen moment of a build.
  IndexProgress build_step;
};

// The generation of the workspace member is still `generation`.
bool workspace_generation_is(const AppState& state, std::uint64_t generation);

// The job. What applies killed midway left in the workspace is rolled back first
// (recover_interrupted_applies); when that restored files, "Restored {} files of an interrupted
// apply" stands in the status line at the end in place of "Indexed {}", and when it kept files the
// user changed since, "Kept your later changes to {}; its earlier text is in {}" names them and
// where their earlier text went (after the first text, when both hold). Ends with an error only
// when the watcher cannot be created or cannot watch the root ("failed to create file watcher" /
// "failed to watch workspace root", the watcher's reason as cause); that error is also shown in
// the status line and the phase returns to idle.
Status open_workspace(const std::filesystem::path& root, const std::shared_ptr<AppState>& state,
                      std::uint64_t generation, bool russian,
                      const WorkspaceJobOptions& options = {}, std::stop_token stop = {});

struct IndexingProgressContext {
  std::filesystem::path root;
  std::shared_ptr<AppState> state;
  std::uint64_t generation = 0;
  bool russian = false;
};

// The build's progress callback: the counters, the phase and "Indexing <root> (done/total)" (or
// "Indexing <root>..." while the total is 0); nothing once the generation changed.
void set_indexing_progress(const IndexingProgressContext& context, std::uint64_t done,
                           std::uint64_t total);

// After `linger`, hides "Indexing complete" (phase Idle) when the generation is still the task's
// and the phase is still Complete; raises the UI revision either way. A stop ends it silently.
void indexing_status_ticker(AppState& state, std::uint64_t generation,
                            std::chrono::milliseconds linger, std::stop_token stop = {});

// Publishes a fresh snapshot and map layout of `index` and raises the graph, UI and tree revisions
// (the explorer reads the folder again); false, publishing nothing, once the workspace generation
// is no longer `generation`. Publications take turns, so the last one published is the newest.
bool publish_graph_of(AppState& state, const GraphIndex& index, std::uint64_t generation);

// Publishes a fresh snapshot and layout of the open workspace's graph and makes the explorer read
// the folder again; nothing when the generation changed or no index is published.
void refresh_graph_views(AppState& state, std::uint64_t generation);
TaskHandle spawn_refresh_graph_views(const std::shared_ptr<AppState>& state,
                                     std::uint64_t generation);

}  // namespace vy::app
