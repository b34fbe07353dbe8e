// A command printing 200 MB in lines (the producer of producer.h) run as a terminal command
// into a real application state (every line through the run sequence, its capped capture and the
// tab's 2000-line ring), against the bare read loop over the same producer, in the same run. Also
// the run sequence alone (capture only, no tab), and the peak resident memory of the terminal runs.
// Goal: terminal command <= 2x the bare read loop.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/credential_store.h"
#include "app/state/terminal_ops.h"
#include "core/execution/run_command.h"
#include "core/process/process.h"
#include "terminal_output/producer.h"

namespace {

// Five runs for the medians, one in a smoke run.
void five_or_one(benchmark::internal::Benchmark* b) {
  b->Iterations(vy::bench::sized(5, 1));
}

using Clock = std::chrono::steady_clock;

const size_t kTotalBytes = vy::bench::kProducerBytes;
using vy::bench::producer_script;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's order alone. Five values give index 2, the true
// middle; an even count gives the upper of the two middle ones. An empty list gives 0, which main
// reads as "did not run".
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Seconds, one entry per iteration, filled by the three benchmarks and read by main once all have
// run. A benchmark left out by a filter leaves its list empty.
std::vector<double> g_bare, g_capture, g_terminal;
// In kB, as /proc reports it; 0 until BM_TerminalCommand has finished, and main then prints no
// memory line.
long g_peak_kb = 0;

void BM_BareReadLoop(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    auto total = vy::bench::bare_read_loop();
    g_bare.push_back(seconds_since(start));
    // The benchmarks are registered with UseManualTime, so the library reports this figure and the
    // checks after it stay out of the time.
    state.SetIterationTime(g_bare.back());
    if (!total || *total != kTotalBytes) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BM_CaptureOnly(benchmark::State& state) {
  auto context = vy::new_execution_context(std::filesystem::temp_directory_path(), "en");
  for (auto _ : state) {
    const auto start = Clock::now();
    auto output =
        vy::run_command_streaming(*context, "bash", {"-c", producer_script()}, std::nullopt, {});
    g_capture.push_back(seconds_since(start));
    state.SetIterationTime(g_capture.back());
    // The capture is capped, so its length is held against a floor and not against kTotalBytes as
    // in the bare loop.
    if (!output || !output->success || output->stdout_text.size() < 120'000) {
      state.SkipWithError("capture failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

long peak_rss_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // "VmHWM:" is six characters long; strtol skips the padding after it and stops at the unit.
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

void BM_TerminalCommand(benchmark::State& state) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("vy-terminal-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "state");
  ::setenv("OSTREL_STATE_DIR", (folder / "state").c_str(), 1);
  auto app =
      vy::app::load_app_state(std::make_shared<vy::Runtime>(2), vy::app::unwired_job_launcher(),
                              std::make_shared<vy::app::MemoryCredentialStore>());
  app->workspace.write()->workspace_root = folder;
  {
    // The inner scope closes the stream, which pushes the buffered "5" out to the kernel before
    // the first run starts.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // the peak below is this benchmark's own
  }
  const std::string command = producer_script();
  // appended() is read as a running total over all runs, so the difference to the previous reading
  // gives the lines of one run. The counter ends up holding the last run's figure.
  std::uint64_t appended_before = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    vy::app::submit_terminal_command(app, command);
    // Polls until the first tab exists and is no longer running. The end is noticed only at the
    // next look, so a measured time can include one sleep of 200 µs or a little more, which is
    // small against a 200 MB run.
    for (;;) {
      {
        // Read in a scope of its own, so that tabs is gone before the sleep and not held through
        // it.
        auto tabs = app->terminal_tabs.read();
        if (!tabs->tabs.empty() && !tabs->tabs.front().running) break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    g_terminal.push_back(seconds_since(start));
    state.SetIterationTime(g_terminal.back());
    auto tabs = app->terminal_tabs.read();
    const vy::app::TerminalTab& tab = tabs->tabs.front();
    // The ring must be full after a run. A producer line is 72 bytes with its newline, so even the
    // 1 MiB of a smoke run makes about 14,560 lines, far over the cap of 2000.
    if (tab.last_success != true || tab.lines.size() != vy::app::kMaxTerminalLines) {
      state.SkipWithError("terminal run failed");
    }
    state.counters["lines_per_run"] = static_cast<double>(tab.lines.appended() - appended_before);
    appended_before = tab.lines.appended();
  }
  g_peak_kb = peak_rss_kb();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
  // This reference to the state is dropped before the folder that holds its files is removed.
  app.reset();
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_BareReadLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(five_or_one);
BENCHMARK(BM_CaptureOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(five_or_one);
BENCHMARK(BM_TerminalCommand)->Unit(benchmark::kMillisecond)->UseManualTime()->Apply(five_or_one);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double bare = median(g_bare);
  const double capture = median(g_capture);
  const double terminal = median(g_terminal);
  // Both medians are needed, which also rules out a division by zero. With 1000 ms bare and 1500
  // ms in the terminal the ratio is 1.50, printed as ok; a missed goal changes only the text, not
  // the exit code.
  if (bare > 0 && terminal > 0) {
    const double ratio = terminal / bare;
    std::printf(
        "terminal command / bare read loop (200 MB, medians, %.0f ms / %.0f ms): %.2f (goal <= "
        "2) %s\n",
        terminal * 1e3, bare * 1e3, ratio, ratio <= 2.0 ? "ok" : "MISSED");
  }
  if (bare > 0 && capture > 0) {
    std::printf("run sequence capture only / bare read loop (%.0f ms / %.0f ms): %.2f\n",
                capture * 1e3, bare * 1e3, capture / bare);
  }
  if (g_peak_kb > 0) {
    std::printf("peak resident memory during the terminal runs: %.1f MB\n", g_peak_kb / 1024.0);
  }
  benchmark::Shutdown();
  return 0;
}
