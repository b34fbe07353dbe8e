#pragma once
// A state for the account and update tests: a private state folder, a fake keyring behind the
// credential queue, and the real service jobs (with short time limits) wrapped so a test can wait
// until every job they started, and every job those started, has ended.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/services/service_jobs.h"
#include "app/state/app_state.h"
#include "app/state/fake_keyring.h"
#include "app/state/state_test_env.h"
#include "core/support/file_text.h"

namespace vy::app::testing {

// Forwards every request to the real jobs and keeps the handles.
class TrackedServiceJobs final : public ServiceJobs {
 public:
  explicit TrackedServiceJobs(std::shared_ptr<ServiceJobs> inner) : inner_(std::move(inner)) {}

  TaskHandle auth_sign_in(std::shared_ptr<AppState> state, SignInJob job) override {
    return keep("sign-in", inner_->auth_sign_in(std::move(state), std::move(job)));
  }
  TaskHandle auth_validate_profile(std::shared_ptr<AppState> state,
                                   ValidateProfileJob job) override {
    return keep("validate", inner_->auth_validate_profile(std::move(state), std::move(job)));
  }
  TaskHandle auth_logout(std::shared_ptr<AppState> state, LogoutJob job) override {
    return keep("logout", inner_->auth_logout(std::move(state), std::move(job)));
  }
  TaskHandle fetch_allowed_models(std::shared_ptr<AppState> state, AllowedModelsJob job) override {
    return keep("models", inner_->fetch_allowed_models(std::move(state), std::move(job)));
  }
  TaskHandle check_desktop_update(std::shared_ptr<AppState> state, UpdateCheckJob job) override {
    {
      std::lock_guard lock(mutex_);
      if (hold_checks_) {
        held_checks_.emplace_back(std::move(state), std::move(job));
        return {};
      }
    }
    return keep("check", inner_->check_desktop_update(std::move(state), std::move(job)));
  }
  TaskHandle install_desktop_update(std::shared_ptr<AppState> state,
                                    UpdateInstallJob job) override {
    return keep("install", inner_->install_desktop_update(std::move(state), std::move(job)));
  }

  // Joins every job started so far, including those started while waiting.
  void wait_idle() {
    while (true) {
      std::vector<TaskHandle> pending;
      {
        std::lock_guard lock(mutex_);
        pending.swap(handles_);
      }
      if (pending.empty()) return;
      for (TaskHandle& handle : pending) handle.join();
    }
  }

  // While held, update checks wait (the state shows a running check) until release_checks().
  void hold_checks() {
    std::lock_guard lock(mutex_);
    hold_checks_ = true;
  }
  void release_checks() {
    std::vector<std::pair<std::shared_ptr<AppState>, UpdateCheckJob>> held;
    {
      std::lock_guard lock(mutex_);
      hold_checks_ = false;
      held.swap(held_checks_);
    }
    for (auto& [state, job] : held) check_desktop_update(std::move(state), std::move(job));
  }

  // The kinds of the jobs started so far, in order.
  std::vector<std::string> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  TaskHandle keep(std::string kind, TaskHandle handle) {
    std::lock_guard lock(mutex_);
    started_.push_back(std::move(kind));
    handles_.push_back(handle);
    return handle;
  }

  std::shared_ptr<ServiceJobs> inner_;
  std::mutex mutex_;
  std::vector<TaskHandle> handles_;
  std::vector<std::string> started_;
  bool hold_checks_ = false;
  std::vector<std::pair<std::shared_ptr<AppState>, UpdateCheckJob>> held_checks_;
};

// Limits short enough for a stalled fake to fail a call quickly.
inline ServiceJobOptions test_service_job_options() {
  ServiceJobOptions options;
  options.account_limits.connect = std::chrono::seconds(5);
  options.account_limits.total = std::chrono::seconds(10);
  options.update_check_time_limit = std::chrono::seconds(10);
  options.install.download_time_limit = std::chrono::seconds(10);
  return options;
}

struct ServiceFixture {
  explicit ServiceFixture(ServiceJobOptions options = test_service_job_options(),
                          std::shared_ptr<CredentialStore> store = nullptr) {
    env.set("OSTREL_STATE_DIR", state_folder().string());
    credentials = store ? std::move(store) : keyring;
    state = load_app_state(runtime, nullptr, credentials);
    jobs = std::make_shared<TrackedServiceJobs>(make_service_jobs(std::move(options)));
    install_service_jobs(*state, jobs);
  }
  ~ServiceFixture() { settle(); }

  std::filesystem::path state_folder() const { return folder.path() / "state"; }

  // Every job has ended and every credential call has been answered.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      jobs->wait_idle();
      state->credentials->wait_until_idle();
    }
  }

  // The value in app-kv.json on disk.
  std::optional<std::string> on_disk(std::string_view key) const {
    auto file = kv_read_file(state_folder() / "app-kv.json");
    if (!file) return std::nullopt;
    auto found = file->entries.find(std::string(key));
    if (found == file->entries.end()) return std::nullopt;
    return found->second;
  }
  // The whole of app-kv.json ("" when there is none).
  std::string disk_text() const {
    auto text = read_whole_file(state_folder() / "app-kv.json");
    return text ? *text : std::string();
  }

  std::string status() const { return *state->status_text.read(); }
  AccountSession account() const { return *state->account.read(); }
  UpdateState update() const { return *state->update_state.read(); }

  TempFolder folder;
  ScopedEnv env;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(2);
  std::shared_ptr<FakeKeyring> keyring = std::make_shared<FakeKeyring>();
  std::shared_ptr<CredentialStore> credentials;
  std::shared_ptr<AppState> state;
  std::shared_ptr<TrackedServiceJobs> jobs;
};

}  // namespace vy::app::testing
