#pragma once
// The launcher of the real background jobs, which the program entry installs: each request becomes
// a named job on the state's runtime.

#include <memory>

#include "app/state/job_launcher.h"
#include "app/state/open_workspace_job.h"

namespace vy::app {

std::shared_ptr<JobLauncher> app_job_launcher(WorkspaceJobOptions options = {});

}  // namespace vy::app
