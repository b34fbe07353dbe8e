#pragma once
// A job launcher that records every request (with its workspace generation) and runs nothing, and a
// state built on it with a private state folder.

#include <memory>
#include <mutex>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/state_test_env.h"

namespace vy::app::testing {

class RecordingLauncher final : public JobLauncher {
 public:
  TaskHandle open_workspace(std::shared_ptr<AppState>, OpenWorkspaceJob job) override {
    std::lock_guard lock(mutex);
    opens.push_back(std::move(job));
    return {};
  }
  TaskHandle reindex_workspace(std::shared_ptr<AppState>, ReindexWorkspaceJob job) override {
    std::lock_guard lock(mutex);
    reindexes.push_back(std::move(job));
    return {};
  }
  TaskHandle current_git_branch(std::shared_ptr<AppState>, GitBranchJob job) override {
    std::lock_guard lock(mutex);
    branches.push_back(std::move(job));
    return {};
  }
  TaskHandle open_file(std::shared_ptr<AppState>, OpenFileJob job) override {
    std::lock_guard lock(mutex);
    file_opens.push_back(std::move(job));
    return {};
  }
  TaskHandle reload_file_from_disk(std::shared_ptr<AppState>, ReloadFileJob job) override {
    std::lock_guard lock(mutex);
    reloads.push_back(std::move(job));
    return {};
  }
  TaskHandle lsp_did_close(std::shared_ptr<AppState>, LspCloseJob job) override {
    std::lock_guard lock(mutex);
    closes.push_back(std::move(job));
    return {};
  }

  std::mutex mutex;
  std::vector<OpenWorkspaceJob> opens;
  std::vector<ReindexWorkspaceJob> reindexes;
  std::vector<GitBranchJob> branches;
  std::vector<OpenFileJob> file_opens;
  std::vector<ReloadFileJob> reloads;
  std::vector<LspCloseJob> closes;
};

// A fresh state over an empty private state folder and a recording launcher.
struct StateFixture {
  StateFixture() {
    env.set("OSTREL_STATE_DIR", folder.path().string());
    state = load_app_state(runtime, launcher, credentials);
  }
  // The value stored under the key in the state's store (nullopt when absent).
  std::optional<std::string> stored(std::string_view key) const {
    auto kv = state->kv.read();
    auto value = kv_get(*kv, key);
    return value ? *value : std::nullopt;
  }
  // The value in app-kv.json on disk.
  std::optional<std::string> on_disk(std::string_view key) const {
    auto file = kv_read_file(folder.path() / "app-kv.json");
    if (!file) return std::nullopt;
    auto found = file->entries.find(std::string(key));
    if (found == file->entries.end()) return std::nullopt;
    return found->second;
  }

  TempFolder folder;
  ScopedEnv env;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(2);
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
  std::shared_ptr<AppState> state;
};

}  // namespace vy::app::testing
