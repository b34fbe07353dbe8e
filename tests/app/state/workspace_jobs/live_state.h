#pragma once
// A state whose jobs really run (the program's own launcher, short waits), over a private state
// folder, with the scripted fake language server standing in for the python and rust servers.

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/state/app_job_launcher.h"
#include "app/state/app_state.h"
#include "app/state/workspace_ops.h"
#include "support/scoped_env.h"
#include "support/temp_workspace.h"

namespace vy::app::testing {

using Json = nlohmann::ordered_json;

// Waits (bounded, generously) for a condition that other jobs make true.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 6000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

inline WorkspaceJobOptions short_job_options() {
  WorkspaceJobOptions options;
  options.complete_linger = std::chrono::milliseconds(20);
  options.lsp_shutdown_bound = std::chrono::milliseconds(3000);
  options.watch.pause = std::chrono::milliseconds(1);
  return options;
}

struct LiveState {
  explicit LiveState(WorkspaceJobOptions options = short_job_options()) {
    env.set("OSTREL_STATE_DIR", state_folder.root().string());
    if (const char* fake = std::getenv("VY_FAKE_LSP_SERVER"); fake != nullptr) {
      env.set("OSTREL_LSP_PYTHON_PROGRAM", fake);
      env.set("OSTREL_LSP_RUST_PROGRAM", fake);
    }
    env.set("FAKE_LSP_LOG", (lsp_files.root() / "log.jsonl").string());
    env.set("FAKE_LSP_PIDS", (lsp_files.root() / "pids").string());
    lsp_files.write_file("script.json", "{}");
    env.set("FAKE_LSP_SCRIPT", lsp_files.path("script.json").string());
    state = load_app_state(runtime, app_job_launcher(std::move(options)), credentials);
  }
  // Every job ends (and drops its reference) before the state goes.
  ~LiveState() { runtime->shutdown(); }

  // The bodies the fake servers received with this method, in order.
  std::vector<Json> received(const std::string& method) const {
    std::vector<Json> out;
    std::ifstream in(lsp_files.path("log.jsonl"));
    for (std::string line; std::getline(in, line);) {
      Json body = Json::parse(line);
      if (body.contains("method") && body["method"] == method) out.push_back(body);
    }
    return out;
  }
  std::vector<pid_t> server_pids() const {
    std::vector<pid_t> pids;
    std::ifstream in(lsp_files.path("pids"));
    for (std::string line; std::getline(in, line);) pids.push_back(std::stoi(line));
    return pids;
  }

  std::size_t lsp_documents_count() const { return state->lsp_documents.lock()->size(); }
  std::string status() const { return *state->status_text.read(); }
  std::string lsp_status() const { return *state->lsp_status.read(); }
  std::uint64_t generation() const { return state->workspace.read()->workspace_generation; }
  void set_russian() { state->provider_settings.write()->locale = "ru-RU"; }
  void store_session(const std::string& root, std::optional<std::string> active_file) {
    auto kv = state->kv.write();
    (void)kv_set(*kv, keys::kSession,
                 persisted_session_to_json(PersistedSession{root, std::move(active_file)}));
  }
  // Opens the folder through the state operation and waits for the open job to end.
  void open_and_wait(const std::filesystem::path& root) {
    start_open_workspace(state, root).join();
  }

  test::TempWorkspace state_folder{"vy-ws-state"};
  test::TempWorkspace lsp_files{"vy-ws-lsp"};
  test::ScopedEnv env;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(4);
  std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
  std::shared_ptr<AppState> state;
};

}  // namespace vy::app::testing
