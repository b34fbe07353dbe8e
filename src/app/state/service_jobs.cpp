#include "app/state/service_jobs.h"

#include "app/state/app_state.h"
#include "app/state/job_launcher.h"

namespace vy::app {
namespace {

class UnwiredServiceJobs final : public ServiceJobs {
 public:
  TaskHandle auth_sign_in(std::shared_ptr<AppState>, SignInJob) override {
    return unavailable_job("sign-in");
  }
  TaskHandle auth_validate_profile(std::shared_ptr<AppState>, ValidateProfileJob) override {
    return unavailable_job("profile validation");
  }
  TaskHandle auth_logout(std::shared_ptr<AppState>, LogoutJob) override {
    return unavailable_job("sign-out");
  }
  TaskHandle fetch_allowed_models(std::shared_ptr<AppState>, AllowedModelsJob) override {
    return unavailable_job("model catalogue");
  }
  TaskHandle check_desktop_update(std::shared_ptr<AppState>, UpdateCheckJob) override {
    return unavailable_job("update check");
  }
  TaskHandle install_desktop_update(std::shared_ptr<AppState>, UpdateInstallJob) override {
    return unavailable_job("update install");
  }
};

}  // namespace

std::shared_ptr<ServiceJobs> unwired_service_jobs() {
  // One object serves all callers, which is enough because it holds no data.
  static const auto jobs = std::make_shared<UnwiredServiceJobs>();
  return jobs;
}

// Passing null puts the refusing jobs back, so callers need no null check after an install.
void install_service_jobs(AppState& state, std::shared_ptr<ServiceJobs> jobs) {
  *state.service_jobs.write() = jobs ? std::move(jobs) : unwired_service_jobs();
}

std::shared_ptr<ServiceJobs> current_service_jobs(const AppState& state) {
  // Returns a copy of the pointer, so a caller's jobs object outlives a replacement made
  // meanwhile.
  return *state.service_jobs.read();
}

}  // namespace vy::app
