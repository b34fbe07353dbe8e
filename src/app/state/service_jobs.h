#pragma once
// The seam through which the account and update operations start the background jobs of the
// account and update services: sign-in, profile validation, the server-side sign-out, the model
// catalogue, the update check and the update install. Each request carries copies of what its job
// needs; the job gets its own reference to the state and reports only by writing it.
//
// The application installs the real jobs (app/services/service_jobs.h); until then, and in tests
// that only look at the operations, requests are refused or recorded.

#include <cstdint>
#include <memory>
#include <string>

#include "app/state/pending_types.h"
#include "core/runtime/task.h"

namespace vy::app {

struct AppState;

struct SignInJob {
  std::string server_url;  // normalised
  std::string email;
  std::string password;     // as typed: never trimmed
  std::string invite_code;  // empty for a sign-in
  bool register_account = false;
  bool russian = false;
  // The session's token when the job started: a result that finds another token (or another
  // server) is dropped.
  std::string token_at_start;
};

struct ValidateProfileJob {
  std::string server_url;
  std::string token;  // the result is dropped when the session's token is another one by then
  bool russian = false;
};

struct LogoutJob {
  std::string server_url;  // as they were before the sign-out cleared them
  std::string token;
  std::uint64_t session_starts = 0;  // AccountSession::session_starts at the sign-out
};

struct AllowedModelsJob {
  std::string server_url;
  std::string token;  // the list is dropped when the session's token is another one by then
};

struct UpdateCheckJob {
  std::string server_url;
  std::string channel;  // carried, never sent
  std::string current_version;
  bool russian = false;
};

struct UpdateInstallJob {
  std::string server_url;
  DesktopUpdateManifest manifest;
  std::string current_version;  // a manifest that is not newer is refused
  bool russian = false;
};

class ServiceJobs {
 public:
  virtual ~ServiceJobs() = default;

  virtual TaskHandle auth_sign_in(std::shared_ptr<AppState> state, SignInJob job) = 0;
  virtual TaskHandle auth_validate_profile(std::shared_ptr<AppState> state,
                                           ValidateProfileJob job) = 0;
  virtual TaskHandle auth_logout(std::shared_ptr<AppState> state, LogoutJob job) = 0;
  virtual TaskHandle fetch_allowed_models(std::shared_ptr<AppState> state,
                                          AllowedModelsJob job) = 0;
  virtual TaskHandle check_desktop_update(std::shared_ptr<AppState> state, UpdateCheckJob job) = 0;
  virtual TaskHandle install_desktop_update(std::shared_ptr<AppState> state,
                                            UpdateInstallJob job) = 0;
};

// Refuses every request with a warning in the log (nothing runs; the handle refers to no job).
std::shared_ptr<ServiceJobs> unwired_service_jobs();

// The jobs the state's operations start from now on.
void install_service_jobs(AppState& state, std::shared_ptr<ServiceJobs> jobs);
// The installed jobs (unwired_service_jobs() until install_service_jobs).
std::shared_ptr<ServiceJobs> current_service_jobs(const AppState& state);

}  // namespace vy::app
