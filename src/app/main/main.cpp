// The program entry: crash log and panic hook, logging, the async runtime, then the UI run.
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/main/crash_log.h"
#include "app/main/logging.h"
#include "app/main/panic_hook.h"
#include "app/main/run_app.h"
#include "app/state/app_state.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "core/process/process.h"
#include "core/runtime/runtime.h"
#include "ui/app.h"

int main() {
  using namespace vy::app;
  install_panic_hook();
  // Writes to a closed pipe (a child that exited, a dropped connection) report EPIPE, never kill
  // us.
  vy::ignore_sigpipe();
  append_crash_log("startup");
  init_logging(logging_setup_from_environment());
  spdlog::info("Ostrel {} starting", OSTREL_VERSION);

  std::shared_ptr<vy::Runtime> runtime;
  try {
    runtime = std::make_shared<vy::Runtime>(vy::RuntimeOptions{.thread_name = "vy-ide-worker"});
  } catch (const std::exception& e) {
    // Uncaught on purpose: the terminate handler writes it to the crash log.
    throw std::runtime_error(std::string("failed to build the async runtime: ") + e.what());
  }

  // The jobs of the workspace, language-server and execution subsystems are not wired in yet: the
  // launcher refuses them (and logs it) instead of pretending they ran.
  std::shared_ptr<AppState> state =
      load_app_state(runtime, unwired_job_launcher(), open_credential_store());

  run_under_panic_guard([state = std::move(state)]() mutable {
    return vy::ui::App::run([state = std::move(state)](vy::ui::App& app) mutable {
      app.set_asset_source(make_embedded_asset_source());
      run_app(app, std::move(state));
    });
  });

  append_crash_log("shutdown clean");
  // The runtime is neither shut down nor waited for: running jobs, watchers and child processes end
  // with the process. quick_exit skips the destructors that would join them.
  spdlog::default_logger()->flush();
  std::fflush(nullptr);
  std::quick_exit(0);
}
