// The program's start until its first frame is painted (OSTREL_TEST_EXIT_AFTER_FIRST_PAINT makes it
// say so on stdout and end), against a bare Qt 6 window program that paints once, started the
// same way: a fresh process each, with a clean state folder of its own and no session bus, the
// two interleaved round by round so that both see the same load. Both print their line as their
// first paint ends.
//
// Measured on an X server of the benchmark's own (Xvfb), as the program runs for its users; goal:
// ours ÷ bare ≤ 1.3 by the medians. Measured too without a window system (Qt's offscreen
// platform), where the bare window's start is little more than loading Qt: that ratio is printed
// for what it shows of the program's own start work, with no goal. Without Xvfb only the latter
// runs.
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
#include <optional>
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

// Reads `fd` into `seen` until `text` appears in it (true), or until the stream ends, fails or
// stays silent for `silence_ms`.
bool read_until(int fd, std::string_view text, int silence_ms, std::string& seen) {
  while (seen.find(text) == std::string::npos) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, silence_ms) <= 0) return false;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// An X server of the benchmark's own, on a display number it picks itself.
class PrivateXServer {
 public:
  PrivateXServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    char name[] = "Xvfb";
    char displayfd[] = "-displayfd";
    char screen[] = "-screen";
    char zero[] = "0";
    char size[] = "1920x1080x24";
    char nolisten[] = "-nolisten";
    char tcp[] = "tcp";
    char* argv[] = {name, displayfd, const_cast<char*>(fd.c_str()), screen, zero, size, nolisten,
                    tcp,  nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&pid_, name, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) pid_ = -1;
    // Xvfb writes its display number once it listens.
    std::string number;
    if (pid_ > 0) (void)read_until(fds[0], "\n", 10'000, number);
    ::close(fds[0]);
    if (const auto end = number.find('\n'); end != std::string::npos) {
      display_ = number.substr(0, end);
      display_.insert(display_.begin(), ':');
    }
  }
  ~PrivateXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // The value of DISPLAY; empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The X display to run on, or none for Qt's offscreen platform.
using Platform = std::optional<std::string>;

std::vector<std::string> child_environment(const fs::path& state_dir, const Platform& display) {
  std::vector<std::string> env = {
      display ? "QT_QPA_PLATFORM=xcb" : "QT_QPA_PLATFORM=offscreen",
      "DISPLAY=" + display.value_or(""),
      "WAYLAND_DISPLAY=",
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
double time_to_first_paint(const fs::path& program, const Platform& display) {
  std::string state_dir = (fs::temp_directory_path() / "vy-bench-first-frame-XXXXXX").string();
  if (::mkdtemp(state_dir.data()) == nullptr) return -1;
  std::vector<std::string> env = child_environment(state_dir, display);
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
  if (spawned == 0 && read_until(out[0], "first frame painted\n", 30'000, seen)) {
    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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

// One program against the other on one platform, round by round.
struct Pair {
  std::vector<double> ours, bare;
};

// Runs a round of the pair; an error to report when either painted nothing.
const char* run_round(const fs::path& ours, const fs::path& bare, const Platform& display,
                      bool ours_first, Pair& pair) {
  // Alternating which goes first, so neither always starts on the other's warm caches.
  double a = 0, b = 0;
  if (ours_first) {
    a = time_to_first_paint(ours, display);
    b = time_to_first_paint(bare, display);
  } else {
    b = time_to_first_paint(bare, display);
    a = time_to_first_paint(ours, display);
  }
  if (a < 0) return "ostrel painted no first frame";
  if (b < 0) return "the bare window did not paint";
  pair.ours.push_back(a);
  pair.bare.push_back(b);
  return nullptr;
}

// Prints the pair's spread; returns ours ÷ bare by the medians.
double report(const char* where, const Pair& pair) {
  const Spread o = spread(pair.ours);
  const Spread q = spread(pair.bare);
  std::printf(
      "   first frame %s: ours %.0f/%.0f/%.0f ms, bare Qt window %.0f/%.0f/%.0f ms "
      "(min/median/max of %zu rounds)\n",
      where, o.min, o.median, o.max, q.min, q.median, q.max, pair.ours.size());
  return o.median / q.median;
}

void BM_StartToFirstPaintVsBareQtWindow(benchmark::State& state) {
  const fs::path dir = program_dir();
  const fs::path ours = dir / "ostrel";
  const fs::path bare = dir / "first_frame_bare_window";
  const PrivateXServer x_server;
  const Platform x_display = x_server.display().empty() ? Platform() : Platform(x_server.display());
  Pair on_x, offscreen;
  bool ours_first = true;
  for (auto _ : state) {
    const char* error = x_display ? run_round(ours, bare, x_display, ours_first, on_x) : nullptr;
    if (error == nullptr) error = run_round(ours, bare, Platform(), ours_first, offscreen);
    if (error != nullptr) {
      state.SkipWithError(error);
      return;
    }
    ours_first = !ours_first;
  }
  if (x_display) {
    const double ratio = report("on X (Xvfb)", on_x);
    state.counters["ratio"] = ratio;
    state.counters["goal_ratio"] = 1.3;
    std::printf("   ours / bare = %.2f by the medians (goal <= 1.3)\n", ratio);
  } else {
    std::printf("   Xvfb did not start: the start on X is not measured\n");
  }
  const double ratio = report("offscreen", offscreen);
  state.counters["ratio_offscreen"] = ratio;
  std::printf(
      "   ours / bare offscreen = %.2f by the medians (no goal: the bare window draws no "
      "text)\n",
      ratio);
}

}  // namespace

BENCHMARK(BM_StartToFirstPaintVsBareQtWindow)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::iterations<15>);

BENCHMARK_MAIN();
