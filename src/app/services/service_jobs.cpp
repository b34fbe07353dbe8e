/*
 * Starts the account and update requests as background jobs. Each method moves its request into a
 * closure, adds the limits or the install environment from the shared options, and gives the
 * closure to the state's runtime under the method's name. The work itself is done by the free
 * functions of the same names, which receive the runtime's stop token. The caller gets the task
 * handle back at once and holds the job through it.
 */
#include "app/services/service_jobs.h"

#include <utility>

#include "app/services/auth/account_jobs.h"
#include "app/services/auth/model_catalogue.h"

namespace vy::app {
namespace {

// Each job copies the options it needs, so it never refers back to this set.
class RuntimeServiceJobs final : public ServiceJobs {
 public:
  explicit RuntimeServiceJobs(ServiceJobOptions options) : options_(std::move(options)) {}

  TaskHandle auth_sign_in(std::shared_ptr<AppState> state, SignInJob job) override {
    // The closure holds its own shared pointer to the state, so the state lives at least as long
    // as the closure does.
    return state->runtime->spawn(
        "auth_sign_in",
        [state, job = std::move(job), limits = options_.account_limits](std::stop_token stop) {
          // The full qualification is needed: inside the class the bare name would find the member
          // function, which hides the free one. The other jobs do the same.
          vy::app::auth_sign_in(state, job, limits, stop);
        });
  }
  TaskHandle auth_validate_profile(std::shared_ptr<AppState> state,
                                   ValidateProfileJob job) override {
    return state->runtime->spawn(
        "auth_validate_profile",
        [state, job = std::move(job), limits = options_.account_limits](std::stop_token stop) {
          vy::app::auth_validate_profile(state, job, limits, stop);
        });
  }
  TaskHandle auth_logout(std::shared_ptr<AppState> state, LogoutJob job) override {
    return state->runtime->spawn(
        "auth_logout",
        [state, job = std::move(job), limits = options_.account_limits](std::stop_token stop) {
          vy::app::auth_logout(state, job, limits, stop);
        });
  }
  TaskHandle fetch_allowed_models(std::shared_ptr<AppState> state, AllowedModelsJob job) override {
    return state->runtime->spawn(
        "fetch_allowed_models",
        [state, job = std::move(job), limits = options_.account_limits](std::stop_token stop) {
          vy::app::fetch_allowed_models(state, job, limits, stop);
        });
  }
  TaskHandle check_desktop_update(std::shared_ptr<AppState> state, UpdateCheckJob job) override {
    // Takes only the single time limit of the check, not the account limits.
    return state->runtime->spawn(
        "check_desktop_update",
        [state, job = std::move(job), limit = options_.update_check_time_limit](
            std::stop_token stop) { vy::app::check_desktop_update(state, job, limit, stop); });
  }
  TaskHandle install_desktop_update(std::shared_ptr<AppState> state,
                                    UpdateInstallJob job) override {
    // The install environment is copied into the closure for each request, so jobs do not share
    // one.
    return state->runtime->spawn(
        "install_desktop_update",
        [state, job = std::move(job), environment = options_.install](std::stop_token stop) {
          vy::app::install_desktop_update(state, job, environment, stop);
        });
  }

 private:
  // Set by the constructor and only read afterwards.
  ServiceJobOptions options_;
};

}  // namespace

// Only the install part is filled in here; the other fields keep the defaults of the struct.
ServiceJobOptions application_service_job_options() {
  ServiceJobOptions options;
  options.install = application_install_environment();
  return options;
}

std::shared_ptr<ServiceJobs> make_service_jobs(ServiceJobOptions options) {
  return std::make_shared<RuntimeServiceJobs>(std::move(options));
}

}  // namespace vy::app
