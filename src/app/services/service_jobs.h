#pragma once
// The real account and update jobs behind the state's ServiceJobs seam: each request runs as a
// named job on the state's runtime.

#include <chrono>
#include <memory>

#include "app/services/auth/account_client.h"
#include "app/services/update/update_check.h"
#include "app/services/update/update_install.h"
#include "app/state/service_jobs.h"

namespace vy::app {

struct ServiceJobOptions {
  AccountCallLimits account_limits;
  std::chrono::milliseconds update_check_time_limit = kUpdateCheckTimeLimit;
  UpdateInstallEnvironment install;
};

// The application's options: the default limits and application_install_environment().
ServiceJobOptions application_service_job_options();

std::shared_ptr<ServiceJobs> make_service_jobs(ServiceJobOptions options);

}  // namespace vy::app
