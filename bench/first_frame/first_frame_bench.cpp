// The program's start until its first frame is painted (OSTREL_TEST_EXIT_AFTER_FIRST_PAINT makes it
// say so on stdout and end), against a bare Qt 6 window program that paints once, started the
// same way: a fresh process each, with a clean state folder of its own and no session bus, the
// two interleaved round by round so that both see the same load. Goal: ours ÷ bare ≤ 1.3 by the
// medians. The program prints its line as the paint event of its first frame ends, ahead of what
// it runs after that frame, as the bare window prints at the end of its paint (it used to wait for
// a timer of a millisecond, and behind the tasks queued for after the first frame).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_smoke.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path program_dir() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

std::vector<std::string> child_environment(const fs::path& state_dir) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  std::vector<std::string> env = {
      "QT_QPA_PLATFORM=" +
          std::string(platform != nullptr && *platform != 0 ? platform : "offscreen"),
      "OSTREL_STATE_DIR=" + state_dir.string(),
      "OSTREL_TEST_EXIT_AFTER_FIRST_PAINT=1",
      "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vy-no-bus",
      "NO_AT_BRIDGE=1",
      "NO_COLOR=1",
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto name = text.substr(0, text.find('=') + 1);
    const bool ours = std::any_of(env.begin(), env.end(),
                                  [&](const std::string& e) { return e.starts_with(name); });
    if (!ours && !name.starts_with("OSTREL_")) env.emplace_back(text);
  }
  return env;
}

// Milliseconds from the spawn to the child's "first frame painted" line; negative when it ended
// or stalled without one.
double time_to_first_paint(const fs::path& program) {
  std::string state_dir = (fs::temp_directory_path() / "vy-bench-first-frame-XXXXXX").string();
  if (::mkdtemp(state_dir.data()) == nullptr) return -1;
  std::vector<std::string> env = child_environment(state_dir);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, state_dir.c_str());
  const auto start = Clock::now();
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  double ms = -1;
  std::string seen;
  while (spawned == 0) {
    pollfd readable{out[0], POLLIN, 0};
    if (::poll(&readable, 1, 30'000) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find("first frame painted\n") != std::string::npos) {
      ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      break;
    }
  }
  ::close(out[0]);
  if (spawned == 0) {
    if (ms < 0) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  std::error_code ignored;
  fs::remove_all(state_dir, ignored);
  return ms;
}

struct Spread {
  double min, median, max;
};

Spread spread(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return {samples.front(), samples[samples.size() / 2], samples.back()};
}

void BM_StartToFirstPaintVsBareQtWindow(benchmark::State& state) {
  const fs::path dir = program_dir();
  const fs::path ours = dir / "ostrel";
  const fs::path bare = dir / "first_frame_bare_window";
  std::vector<double> ours_ms, bare_ms;
  bool ours_first = true;
  for (auto _ : state) {
    // Alternate which goes first, so neither always starts on the other's warm caches.
    double a = 0, b = 0;
    if (ours_first) {
      a = time_to_first_paint(ours);
      b = time_to_first_paint(bare);
    } else {
      b = time_to_first_paint(bare);
      a = time_to_first_paint(ours);
    }
    ours_first = !ours_first;
    if (a < 0 || b < 0) {
      state.SkipWithError(a < 0 ? "ostrel painted no first frame"
                                : "the bare window did not paint");
      return;
    }
    ours_ms.push_back(a);
    bare_ms.push_back(b);
  }
  const Spread o = spread(ours_ms);
  const Spread q = spread(bare_ms);
  state.counters["ours_median_ms"] = o.median;
  state.counters["bare_median_ms"] = q.median;
  state.counters["ratio"] = o.median / q.median;
  state.counters["goal_ratio"] = 1.3;
  std::printf(
      "   first frame: ours %.0f/%.0f/%.0f ms, bare Qt window %.0f/%.0f/%.0f ms "
      "(min/median/max of %zu rounds)\n",
      o.min, o.median, o.max, q.min, q.median, q.max, ours_ms.size());
  std::printf("   ours / bare = %.2f by the medians (goal <= 1.3)\n", o.median / q.median);
}

}  // namespace

BENCHMARK(BM_StartToFirstPaintVsBareQtWindow)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::iterations<15>);

BENCHMARK_MAIN();
