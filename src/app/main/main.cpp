// The program entry: the command line, crash log and panic hook, logging, the async runtime, then
// the UI run.
#include <spdlog/spdlog.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/main/command_line.h"
#include "app/main/crash_log.h"
#include "app/main/exit_without_destructors.h"
#include "app/main/logging.h"
#include "app/main/panic_hook.h"
#include "app/main/run_app.h"
#include "app/main/shutdown_signals.h"
#include "app/services/service_jobs.h"
#include "app/state/app_job_launcher.h"
#include "app/state/app_state.h"
#include "app/state/credential_store.h"
#include "app/state/cut_saves.h"
#include "app/state/version.h"
#include "app/state/workspace_ops.h"
#include "core/process/process.h"
#include "core/runtime/runtime.h"
#include "ui/app.h"

namespace {

// The folder named on the command line, resolved to its canonical path; as given (made absolute)
// when it cannot be resolved, so the open reports why.
std::filesystem::path workspace_argument(const std::string& text) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(text, ec);
  if (!ec) return canonical;
  std::filesystem::path absolute = std::filesystem::absolute(text, ec);
  return ec ? std::filesystem::path(text) : absolute;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vy::app;
#if defined(__GLIBC__)
  // A block of a megabyte or more (a large file's text, a model's answer, a diff's lines) goes back
  // to the system when it is freed. Left to itself the allocator raises this bound to the largest
  // block freed so far, and each worker's arena then keeps the transient copies of a large file
  // resident long after they are gone.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  // The folder, when given, is opened as the workspace once the state is loaded.
  std::optional<std::string> folder;
  if (auto exit_status = handle_command_line(argc, argv, &folder)) return *exit_status;
  if (folder && !folder->empty()) {
    // Refused before anything runs or is stored: a missing folder must not reach the recent list.
    std::error_code error;
    if (!std::filesystem::is_directory(*folder, error)) {
      std::fputs(("ostrel: not a folder: " + *folder + "\n").c_str(), stderr);
      return 2;
    }
  }

  // The fonts and the first frame's images are prepared in the background from here on, while the
  // rest of the start runs.
  std::shared_ptr<vy::ui::AssetSource> assets = make_embedded_asset_source();
  vy::ui::begin_first_frame_work(first_frame_images(*assets));

  install_panic_hook();
  // Writes to a closed pipe (a child that exited, a dropped connection) report EPIPE, never kill
  // us.
  vy::ignore_sigpipe();
  install_shutdown_signals();
  append_crash_log("startup");
  init_logging(logging_setup_from_environment());
  end_exit_without_destructors();
  spdlog::info("Ostrel {} starting", kAppVersion);

  std::shared_ptr<vy::Runtime> runtime;
  try {
    runtime = std::make_shared<vy::Runtime>(vy::RuntimeOptions{.thread_name = "vy-ide-worker"});
  } catch (const std::exception& e) {
    // Uncaught on purpose: the terminate handler writes it to the crash log.
    throw std::runtime_error(std::string("failed to build the async runtime: ") + e.what());
  }

  // The credential store makes no D-Bus call until run_app asks it for the secrets, after the
  // window is open.
  std::shared_ptr<AppState> state =
      load_app_state(runtime, app_job_launcher(), open_credential_store());
  keep_old_bytes_in_state_folder();
  ServiceJobOptions service_options = application_service_job_options();
  // A started update installer ends the run at once: the crash log says so.
  service_options.install.exit = [end = std::move(service_options.install.exit)](int status) {
    append_crash_log("exit with status " + std::to_string(status) +
                     " to run an update's installer");
    spdlog::default_logger()->flush();
    end(status);
  };
  install_service_jobs(*state, make_service_jobs(std::move(service_options)));

  run_under_panic_guard([state = std::move(state), folder, assets = std::move(assets)]() mutable {
    return vy::ui::App::run(
        [state = std::move(state), folder, assets = std::move(assets)](vy::ui::App& app) mutable {
          app.set_asset_source(std::move(assets));
          // Only once the platform is up, so a start without a display stores nothing. The open
          // runs as a job; the window does not wait for it.
          if (folder && !folder->empty()) {
            (void)start_open_workspace(state, workspace_argument(*folder));
          }
          run_app(app, std::move(state));
        },
        [] {
          // The run ends here, at once: the crash log says how, so "startup" does not stand alone
          // as if it had crashed.
          append_crash_log("cannot open the display: exit with status 1");
          std::fputs("ostrel: cannot open the display\n", stderr);
          return 1;
        });
  });

  append_crash_log("shutdown clean");
  spdlog::info("shutdown clean");
  // The runtime is neither shut down nor waited for: running jobs, watchers and child processes end
  // with the process. quick_exit skips the destructors that would join them.
  spdlog::default_logger()->flush();
  std::fflush(nullptr);
  std::quick_exit(0);
}
