// Capturing a child's output through the line reader (lossy UTF-8 check, line split,
// 120,000-character capped copy) against a bare read loop over the same pipe. The producer is this
// program itself, started again as the child: it writes pre-built lines in 64 KiB writes, as fast
// as the pipe takes them, so the reader sets the pace. What is compared is the reader's CPU time
// (the reading thread's own clock), not the wall time. Goal: the capture takes at most 1.5x the
// bare loop's CPU time.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_smoke.h"
#include "core/process/capped_output.h"
#include "core/process/process.h"

namespace {

constexpr size_t kCapChars = 120'000;
const size_t kTotalBytes = vy::bench::sized<size_t>(200u * 1024 * 1024, 1024 * 1024);
constexpr std::string_view kLine =
    "compiling crate vy_ide_core v0.1.0 (src/core/process) ... ok 0123456789\n";

// The child's side: `total` bytes of kLine repeated, in writes of about 64 KiB of whole lines.
int produce(size_t total) {
  std::string chunk;
  while (chunk.size() < 64 * 1024) chunk += kLine;
  size_t left = total;
  size_t at = 0;  // where in the chunk the stream goes on
  while (left > 0) {
    const ssize_t written =
        ::write(STDOUT_FILENO, chunk.data() + at, std::min(left, chunk.size() - at));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return 1;
    left -= static_cast<size_t>(written);
    at = (at + static_cast<size_t>(written)) % chunk.size();
  }
  return 0;
}

vy::ProcessSpec producer() {
  vy::ProcessSpec spec;
  spec.program = std::filesystem::read_symlink("/proc/self/exe").string();
  spec.args = {"--produce", std::to_string(kTotalBytes)};
  return spec;
}

double thread_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The bare loop: poll and read both pipes into one buffer, counting bytes.
bool bare_read_loop() {
  auto child = vy::ChildProcess::spawn(producer());
  if (!child) return false;
  std::array<char, 8192> buffer;
  size_t total = 0;
  while (child->stdout_fd() >= 0 || child->stderr_fd() >= 0) {
    pollfd polls[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
    if (::poll(polls, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      const int fd = i == 0 ? child->stdout_fd() : child->stderr_fd();
      if (fd < 0 || polls[i].revents == 0) continue;
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n > 0) {
        total += static_cast<size_t>(n);
      } else if (n == 0 || errno != EAGAIN) {
        i == 0 ? child->close_stdout() : child->close_stderr();
      }
    }
  }
  (void)child->wait();
  benchmark::DoNotOptimize(total);
  return total == kTotalBytes;
}

// What the program does: run_process with a line callback into two capped buffers.
bool line_capture() {
  vy::CappedOutput out(kCapChars);
  vy::CappedOutput err(kCapChars);
  size_t lines = 0;
  auto exit = vy::run_process(producer(), {}, [&](vy::OutputStream stream, std::string_view line) {
    ++lines;
    (stream == vy::OutputStream::Stdout ? out : err).append_line(line);
  });
  benchmark::DoNotOptimize(lines);
  return exit && exit->code == 0 && out.char_count() == kCapChars;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double g_ratio = 0;

// The two run alternately, so that the machine's changing load affects both alike; the ratio is
// of the medians of the reader's CPU time.
void BM_LineCaptureAgainstBareLoop(benchmark::State& state) {
  std::vector<double> capture_cpu;
  std::vector<double> bare_cpu;
  bool capture_first = false;
  for (auto _ : state) {
    capture_first = !capture_first;
    for (int turn = 0; turn < 2; ++turn) {
      const bool capture = (turn == 0) == capture_first;
      const double start = thread_cpu_seconds();
      if (!(capture ? line_capture() : bare_read_loop())) {
        state.SkipWithError(capture ? "capture failed" : "bare read failed");
        return;
      }
      (capture ? capture_cpu : bare_cpu).push_back(thread_cpu_seconds() - start);
    }
    state.SetIterationTime(capture_cpu.back());
  }
  const double capture = median(capture_cpu);
  const double bare = median(bare_cpu);
  state.counters["capture_cpu_ms"] = capture * 1e3;
  state.counters["bare_cpu_ms"] = bare * 1e3;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
  g_ratio = bare > 0 ? capture / bare : 0;
}

BENCHMARK(BM_LineCaptureAgainstBareLoop)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(vy::bench::run_for<4>);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--produce") == 0) {
    return produce(std::strtoull(argv[2], nullptr, 10));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_ratio > 0) {
    std::printf("line capture / bare read loop, reader CPU time (medians): %.2f (goal <= 1.5) %s\n",
                g_ratio, g_ratio <= 1.5 ? "ok" : "MISSED");
  }
  benchmark::Shutdown();
  return g_ratio > 0 ? 0 : 1;
}
