#include "app/state/open_workspace_job.h"

#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "app/state/background_read.h"
#include "app/state/chat/chat_thread_ops.h"
#include "app/state/cut_saves.h"
#include "app/state/document_ops.h"
#include "app/state/lsp_sync.h"
#include "app/state/map_layout_sync.h"
#include "app/state/open_file_jobs.h"
#include "app/state/problems_state.h"
#include "app/state/tasks/task_detection.h"
#include "app/state/workspace_folder_status.h"
#include "app/state/workspace_job_texts.h"
#include "app/state/workspace_ops.h"
#include "core/fs_context/scratch_sweep.h"
#include "core/git_ops/staging_recovery.h"
#include "core/indexer/build.h"
#include "core/runtime/sleep.h"

namespace vy::app {

namespace {

using enum WorkspaceJobText;

// Runs `write` on the workspace member under its write lock only while the generation is still the
// job's; answers whether it ran.
template <typename Write>
bool write_workspace_if_current(AppState& state, std::uint64_t generation, Write write) {
  auto workspace = state.workspace.write();
  if (workspace->workspace_generation != generation) return false;
  write(*workspace);
  return true;
}

void publish_snapshot(AppState& state, GraphSnapshot snapshot) {
  sync_map_layout(state, snapshot);
  GraphSnapshot previous;
  {
    auto published = state.graph_snapshot.write();
    previous = std::exchange(*published, std::move(snapshot));
  }
  // `previous` is freed here, with the lock released: readers need not wait for it.
}

// The session's active file of this root, read again from disk and handed to its server. False
// when the open went stale meanwhile (the job then ends).
bool restore_session_file(const std::shared_ptr<AppState>& state, const std::filesystem::path& root,
                          std::uint64_t generation) {
  const auto session = load_session(*state);
  if (!session) return true;
  if (std::filesystem::path(session->workspace_root) != root) return true;
  if (!session->active_file) return true;
  const std::string& path = *session->active_file;
  const auto absolute = resolve_workspace_path(*state, path);
  if (!absolute) return true;
  auto text = read_text_in_background(*state->runtime, *absolute);
  if (!text) return true;  // gone or unreadable: not restored, silently
  if (!workspace_generation_is(*state, generation)) return false;
  store_disk_text(*state, path, *text);
  change_active_file(*state, path);
  (void)lsp_sync_document(state, path, text->text);  // a failed sync is not reported here
  return true;
}

// The watcher could not be set up: the open ends idle with the reason in the status line.
void report_watch_failure(AppState& state, std::uint64_t generation, const Error& error) {
  const bool current = write_workspace_if_current(state, generation, [](WorkspaceState& workspace) {
    workspace.indexing_active = false;
    workspace.indexing_visible = false;
    workspace.indexing_phase = kIndexingIdle;
  });
  if (current) set_status_string(state, error.chain_text());
}

// `root` as the open was given it; the watch names the index's root.
std::shared_ptr<const GraphChangeCallback> refresh_on_change(const std::shared_ptr<AppState>& state,
                                                             std::uint64_t generation,
                                                             const std::filesystem::path& root,
                                                             const GraphIndex& index) {
  // Weak: the watch lives in the state, so a strong reference would keep the state alive forever.
  std::weak_ptr<AppState> weak = state;
  return std::make_shared<const GraphChangeCallback>(
      [weak, generation, root, watched = index.root](std::filesystem::path path,
                                                     FileChangeKind kind, GraphDelta) {
        auto live = weak.lock();
        if (!live) return;
        if (path == watched) report_workspace_folder_change(*live, generation, root, kind);
        (void)spawn_refresh_graph_views(live, generation);
        // Whoever wrote it, a tab without unsaved edits shows the file as it is now; a batch of
        // many files (reported as the root) looks at every such tab.
        if (kind != FileChangeKind::Removed && workspace_generation_is(*live, generation)) {
          (void)spawn_reload_clean_documents(
              live, path == watched ? std::nullopt : std::optional<std::filesystem::path>(path));
        }
      });
}

// What the recovery of interrupted applies did, for the status line in place of "Indexed": the
// files it left to the user and where their earlier text went, after the count of files restored.
std::optional<std::string> recovery_status(const StagingRecovery& recovery, bool russian) {
  std::string text;
  if (recovery.cut_cycles > 0) text = workspace_job_text(RolledBackCutAutoFix, russian);
  if (recovery.restored_files > 0) {
    if (!text.empty()) text += ". ";
    text += workspace_job_text(RestoredInterruptedApply, russian, recovery.restored_files);
  }
  if (!recovery.kept_changes.empty()) {
    std::vector<std::string> paths;
    std::vector<std::string> earlier;
    for (const KeptLaterChange& kept : recovery.kept_changes) {
      paths.push_back(kept.path);
      earlier.push_back(kept.earlier);
    }
    if (!text.empty()) text += ". ";
    text += workspace_job_text(KeptLaterChanges, russian, fmt::join(paths, ", "),
                               fmt::join(earlier, ", "));
  }
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

bool workspace_generation_is(const AppState& state, std::uint64_t generation) {
  return state.workspace.read()->workspace_generation == generation;
}

void set_indexing_progress(const IndexingProgressContext& context, std::uint64_t done,
                           std::uint64_t total) {
  AppState& state = *context.state;
  const bool current =
      write_workspace_if_current(state, context.generation, [&](WorkspaceState& workspace) {
        workspace.indexing_active = true;
        workspace.indexing_visible = true;
        workspace.indexing_phase = total > 0 ? kIndexingFiles : kIndexingCountingFiles;
        workspace.indexing_done = done;
        workspace.indexing_total = total;
      });
  if (!current) return;
  const std::string root = path_text(context.root);
  set_status_string(
      state, total > 0 ? workspace_job_text(IndexingProgress, context.russian, root, done, total)
                       : workspace_job_text(Indexing, context.russian, root));
}

Status open_workspace(const std::filesystem::path& root, const std::shared_ptr<AppState>& state,
                      std::uint64_t generation, bool russian, const WorkspaceJobOptions& options,
                      std::stop_token stop) {
  shutdown_lsp_clients(*state, options.lsp_shutdown_bound);
  state->lsp_documents.lock()->clear();
  *state->lsp_status.write() =
      std::string(workspace_job_text(LspIdle, ui_locale_is_russian(*state)));
  if (!workspace_generation_is(*state, generation)) return ok();

  // Before the index is built, so it sees the files as they were before the apply, or before a
  // save that was cut off.
  std::optional<std::string> recovered =
      recovery_status(recover_interrupted_applies(root, &state->document_writes), russian);
  add_put_back_status(recovered, sweep_workspace_scratch(root), root, russian);
  // The notice belongs to the recovery, not to this open: a later open of the folder that
  // replaces this one shows it.
  std::error_code no_canonical;
  std::filesystem::path folder = std::filesystem::weakly_canonical(root, no_canonical);
  if (no_canonical) folder = root.lexically_normal();
  if (recovered) state->recovery_notices.lock()->insert_or_assign(folder, *recovered);
  const std::string root_text = path_text(root);
  // A later open has replaced this one: it tells its own state, and this one sets none.
  if (!workspace_generation_is(*state, generation)) return ok();
  set_status_string(*state, workspace_job_text(Indexing, russian, root_text));

  auto index = std::make_shared<GraphIndex>(new_graph_index(root));
  // Before the build lists the files: what changes while it runs queues, and the loop applies it
  // once it starts.
  Result<RegisteredWatch> registered = register_workspace_watch(*index);
  const IndexingProgressContext progress{root, state, generation, russian};
  Status built = build_index(
      *state->runtime, *index,
      [&](std::uint64_t done, std::uint64_t total) {
        set_indexing_progress(progress, done, total);
        if (options.build_step) options.build_step(done, total);
      },
      stop);
  if (!built) {
    const bool current = write_workspace_if_current(*state, generation, [](WorkspaceState& w) {
      w.indexing_active = false;
      w.indexing_visible = false;
      w.indexing_phase = kIndexingIdle;
    });
    if (current) {
      set_status_string(
          *state, workspace_job_text(IndexFailed, russian, root_text, built.error().message()));
    }
    return ok();
  }
  if (!workspace_generation_is(*state, generation)) return ok();

  // Beside the snapshot: the task detection, joined before this job returns.
  std::vector<WorkspaceTask> tasks;
  TaskHandle tasks_job = state->runtime->spawn("detect_workspace_tasks", [&](std::stop_token) {
    // A failed detection offers no tasks.
    tasks =
        detect_workspace_tasks(root, kTaskDetectionDepth).value_or(std::vector<WorkspaceTask>{});
  });
  struct JoinHelper {
    TaskHandle& tasks;
    ~JoinHelper() { tasks.join(); }
  } join_helper{tasks_job};

  GraphSnapshot snapshot = load_graph_snapshot(*index);
  tasks_job.join();
  if (!workspace_generation_is(*state, generation)) return ok();

  publish_snapshot(*state, std::move(snapshot));
  raise_graph_revision(*state);
  raise_ui_revision(*state);
  const bool published = write_workspace_if_current(*state, generation, [&](WorkspaceState& w) {
    w.graph_index = index;
    w.tasks = std::move(tasks);
    w.indexing_visible = true;
    w.indexing_phase = kIndexingFinalizing;
  });
  if (!published) return ok();

  // Reset before the restored file reaches its server, so the problems it publishes are kept.
  reset_diagnostics(*state);
  if (!restore_session_file(state, root, generation)) return ok();
  add_recent_workspace(*state, root);
  save_session(*state);
  restore_workspace_chat(*state);
  refresh_git_branch(state);

  if (!registered) {
    report_watch_failure(*state, generation, registered.error());
    return fail(registered.error());
  }
  auto watch = start_watch_loop(*state->runtime, *index, std::move(*registered),
                                refresh_on_change(state, generation, root, *index), options.watch);
  std::unique_ptr<WorkspaceWatch> previous;
  auto installed = std::make_unique<WorkspaceWatch>(std::move(watch));
  const bool current = write_workspace_if_current(*state, generation, [&](WorkspaceState& w) {
    w.index_ready = true;
    previous = std::move(w.watcher);
    w.watcher = std::move(installed);
    w.indexing_active = false;
    w.indexing_visible = true;
    w.indexing_phase = kIndexingComplete;
    const std::uint64_t files = std::max(w.indexing_done, w.indexing_total);
    w.indexing_done = files;
    w.indexing_total = files;
  });
  previous.reset();   // stops a watch outside the lock
  installed.reset();  // a stale open drops its own watch here
  if (!current) return ok();
  {
    // This folder's notice, once; those of folders whose opens were replaced by another folder's
    // go unsaid.
    auto notices = state->recovery_notices.lock();
    const auto found = notices->find(folder);
    if (found != notices->end()) recovered = std::move(found->second);
    notices->clear();
  }
  set_status_string(*state,
                    recovered ? *recovered : workspace_job_text(Indexed, russian, root_text));
  (void)state->runtime->spawn(
      "indexing_status_ticker",
      [state, generation, linger = options.complete_linger](std::stop_token stop) {
        indexing_status_ticker(*state, generation, linger, stop);
      });
  return ok();
}

void indexing_status_ticker(AppState& state, std::uint64_t generation,
                            std::chrono::milliseconds linger, std::stop_token stop) {
  if (!sleep_for(linger, stop)) return;
  {
    auto workspace = state.workspace.write();
    if (workspace->workspace_generation == generation &&
        workspace->indexing_phase == kIndexingComplete) {
      workspace->indexing_visible = false;
      workspace->indexing_phase = kIndexingIdle;
    }
  }
  raise_ui_revision(state);
}

bool publish_graph_of(AppState& state, const GraphIndex& index, std::uint64_t generation) {
  {
    // Held from the snapshot to its publication: refreshes close together (a watch's, a
    // reindex's) publish in the order they took their snapshots, so the last one published is the
    // newest. One per process, as the state is.
    static std::mutex publish_turn;
    std::lock_guard publishing(publish_turn);
    GraphSnapshot snapshot = load_graph_snapshot(index);
    if (!workspace_generation_is(state, generation)) return false;
    publish_snapshot(state, std::move(snapshot));
  }
  raise_graph_revision(state);
  raise_ui_revision(state);
  raise_tree_revision(state);
  raise_ui_revision(state);
  return true;
}

void refresh_graph_views(AppState& state, std::uint64_t generation) {
  std::shared_ptr<GraphIndex> index;
  {
    auto workspace = state.workspace.read();
    if (workspace->workspace_generation != generation) return;
    index = workspace->graph_index;
  }
  if (!index) return;
  (void)publish_graph_of(state, *index, generation);
}

TaskHandle spawn_refresh_graph_views(const std::shared_ptr<AppState>& state,
                                     std::uint64_t generation) {
  return state->runtime->spawn("refresh_graph_views", [state, generation](std::stop_token) {
    refresh_graph_views(*state, generation);
  });
}

}  // namespace vy::app
