#include "app/state/job_launcher.h"

#include <spdlog/spdlog.h>

namespace vy::app {
namespace {

// The parameters stay unnamed because nothing uses them; the state reference passed in is released
// without being kept.
class UnwiredJobLauncher final : public JobLauncher {
 public:
  TaskHandle open_workspace(std::shared_ptr<AppState>, OpenWorkspaceJob) override {
    return unavailable_job("workspace open");
  }
  TaskHandle reindex_workspace(std::shared_ptr<AppState>, ReindexWorkspaceJob) override {
    return unavailable_job("workspace reindex");
  }
  TaskHandle current_git_branch(std::shared_ptr<AppState>, GitBranchJob) override {
    return unavailable_job("git branch lookup");
  }
  TaskHandle open_file(std::shared_ptr<AppState>, OpenFileJob) override {
    return unavailable_job("file open");
  }
  TaskHandle reload_file_from_disk(std::shared_ptr<AppState>, ReloadFileJob) override {
    return unavailable_job("file reload");
  }
  TaskHandle lsp_did_close(std::shared_ptr<AppState>, LspCloseJob) override {
    return unavailable_job("language-server close");
  }
};

}  // namespace

TaskHandle unavailable_job(const char* job) {
  spdlog::warn("the {} job is not available in this build; nothing was started", job);
  return TaskHandle();
}

std::shared_ptr<JobLauncher> unwired_job_launcher() {
  // Built once, on the first call, which C++ makes thread-safe for a local static. Callers can
  // share the instance because it has no fields.
  static const auto launcher = std::make_shared<UnwiredJobLauncher>();
  return launcher;
}

}  // namespace vy::app
