// Panics in the way argv[1] names, after installing the program's panic hook, so tests can read
// the crash log it leaves behind. Test-only.
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/main/crash_log.h"
#include "app/main/exit_without_destructors.h"
#include "app/main/logging.h"
#include "app/main/panic_hook.h"
#include "core/parsing/registry.h"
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
  if (mode == "exit-while-parsing") {
    // As when the display's connection breaks: a library calls exit() while workers parse and
    // log. The program's own set-up is installed, as main installs it.
    init_logging(LoggingSetup{});
    end_exit_without_destructors();
    std::string source;
    for (int i = 0; i < 200; ++i) {
      source += "import { a" + std::to_string(i) + " } from './m" + std::to_string(i) +
                "';\nexport class C" + std::to_string(i) +
                " extends B { run(x: number) { return a(x); } }\n";
    }
    std::atomic<int> parsed = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
      workers.emplace_back([&source, &parsed] {
        while (true) {
          auto file = vy::parse_with_language(vy::LanguageId::TypeScript, source, "m.ts");
          spdlog::info("parsed {} symbols", file ? file->symbols.size() : 0);
          parsed.fetch_add(1);
        }
      });
    }
    while (parsed.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(3);
  }
  if (mode == "guard") {
    return run_under_panic_guard([]() -> int { throw std::runtime_error("left the UI run"); });
  }
  return 2;
}
