/*
 * Turns each request of the JobLauncher interface into a background job on the runtime held by the
 * AppState. Four of the methods spawn a named closure that owns the state and the job record; the
 * git branch and language-server close requests go through helpers that take the state and return
 * the handle. In every case the caller gets a TaskHandle.
 */
#include "app/state/app_job_launcher.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "app/state/app_state.h"
#include "app/state/git_branch_job.h"
#include "app/state/lsp_sync.h"
#include "app/state/open_file_jobs.h"
#include "app/state/reindex_job.h"

namespace vy::app {

namespace {

class AppJobLauncher final : public JobLauncher {
 public:
  explicit AppJobLauncher(WorkspaceJobOptions options) : options_(std::move(options)) {}

  TaskHandle open_workspace(std::shared_ptr<AppState> state, OpenWorkspaceJob job) override {
    // Bound before the closure takes `state` by move, since `state` is empty afterwards. The
    // reference stays good because the closure keeps the state, which owns the runtime.
    Runtime& runtime = *state->runtime;
    // The options are copied into the closure, so the running job doesn't depend on this launcher
    // staying alive.
    return runtime.spawn("open_workspace", [state = std::move(state), job = std::move(job),
                                            options = options_](std::stop_token stop) {
      Status opened = app::open_workspace(job.root, state, job.generation, job.russian, options,
                                          std::move(stop));
      // The closure returns nothing, so the error chain is logged here or lost to the caller.
      if (!opened)
        spdlog::warn("opening {} failed: {}", path_text(job.root), opened.error().chain_text());
    });
  }

  TaskHandle reindex_workspace(std::shared_ptr<AppState> state, ReindexWorkspaceJob job) override {
    Runtime& runtime = *state->runtime;
    return runtime.spawn("reindex_workspace", [state = std::move(state), job = std::move(job),
                                               step = options_.build_step](std::stop_token stop) {
      app::reindex_workspace(state, job, std::move(stop), step);
    });
  }

  TaskHandle current_git_branch(std::shared_ptr<AppState> state, GitBranchJob job) override {
    return spawn_current_git_branch(state, std::move(job));
  }

  TaskHandle open_file(std::shared_ptr<AppState> state, OpenFileJob job) override {
    Runtime& runtime = *state->runtime;
    // The stop token is not passed on, so open_file_task gets no stop request through it;
    // reload_file_from_disk does likewise.
    return runtime.spawn("open_file_task", [state = std::move(state), job = std::move(job)](
                                               std::stop_token) { open_file_task(state, job); });
  }

  TaskHandle reload_file_from_disk(std::shared_ptr<AppState> state, ReloadFileJob job) override {
    Runtime& runtime = *state->runtime;
    return runtime.spawn("reload_file_from_disk",
                         [state = std::move(state), job = std::move(job)](std::stop_token) {
                           app::reload_file_from_disk(state, job);
                         });
  }

  TaskHandle lsp_did_close(std::shared_ptr<AppState> state, LspCloseJob job) override {
    return spawn_lsp_did_close(state, std::move(job.path));
  }

 private:
  WorkspaceJobOptions options_;
};

}  // namespace

std::shared_ptr<JobLauncher> app_job_launcher(WorkspaceJobOptions options) {
  return std::make_shared<AppJobLauncher>(std::move(options));
}

}  // namespace vy::app
