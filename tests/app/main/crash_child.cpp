// Panics in the way argv[1] names, after installing the program's panic hook, so tests can read
// the crash log it leaves behind. Test-only.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "app/main/crash_log.h"
#include "app/main/panic_hook.h"
#include "core/runtime/runtime.h"

int main(int argc, char** argv) {
  using namespace vy::app;
  if (argc < 2) return 2;
  const std::string_view mode = argv[1];
  install_panic_hook();
  if (mode == "job-exception") {
    vy::Runtime runtime(vy::RuntimeOptions{.core_workers = 1, .thread_name = "vy-ide-worker"});
    runtime
        .spawn("crash-child-job",
               [](std::stop_token) { throw std::runtime_error("job went wrong"); })
        .join();
    // The job ended; the program carries on.
    append_crash_log("still running");
    return 0;
  }
  if (mode == "terminate") {
    throw std::runtime_error("uncaught on main");
  }
  if (mode == "terminate-unnamed-thread") {
    std::thread([] { throw 42; }).join();
    return 0;
  }
  if (mode == "segv") {
    std::raise(SIGSEGV);
    return 0;
  }
  if (mode == "abort") {
    std::abort();
  }
  if (mode == "guard") {
    return run_under_panic_guard([]() -> int { throw std::runtime_error("left the UI run"); });
  }
  return 2;
}
