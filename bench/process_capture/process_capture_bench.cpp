// Capturing a child's output through the line reader (lossy UTF-8 check, line split,
// 120,000-character capped copy) against a bare read loop over the same pipe fed by the same
// producer. Goal: the capture takes at most 1.5x the bare loop.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/process/capped_output.h"
#include "core/process/process.h"

namespace {

constexpr size_t kTotalBytes = 200u * 1024 * 1024;
constexpr size_t kCapChars = 120'000;

vy::ProcessSpec producer() {
  vy::ProcessSpec spec;
  spec.program = "sh";
  spec.args = {"-c",
               "yes 'compiling crate vy_ide_core v0.1.0 (src/core/process) ... ok 0123456789' | "
               "head -c " +
                   std::to_string(kTotalBytes)};
  return spec;
}

void BM_BareReadLoop(benchmark::State& state) {
  for (auto _ : state) {
    auto child = vy::ChildProcess::spawn(producer());
    if (!child) {
      state.SkipWithError(child.error().message().c_str());
      return;
    }
    std::array<char, 8192> buffer;
    size_t total = 0;
    while (child->stdout_fd() >= 0 || child->stderr_fd() >= 0) {
      pollfd polls[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
      if (::poll(polls, 2, -1) < 0 && errno != EINTR) break;
      for (int i = 0; i < 2; ++i) {
        int fd = i == 0 ? child->stdout_fd() : child->stderr_fd();
        if (fd < 0 || polls[i].revents == 0) continue;
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
          total += static_cast<size_t>(n);
        } else if (n == 0 || errno != EAGAIN) {
          i == 0 ? child->close_stdout() : child->close_stderr();
        }
      }
    }
    (void)child->wait();
    benchmark::DoNotOptimize(total);
    if (total != kTotalBytes) state.SkipWithError("short read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BM_LineCaptureWithCap(benchmark::State& state) {
  for (auto _ : state) {
    vy::CappedOutput out(kCapChars);
    vy::CappedOutput err(kCapChars);
    size_t lines = 0;
    auto exit =
        vy::run_process(producer(), {}, [&](vy::OutputStream stream, std::string_view line) {
          ++lines;
          (stream == vy::OutputStream::Stdout ? out : err).append_line(line);
        });
    if (!exit || exit->code != 0) {
      state.SkipWithError("capture failed");
      return;
    }
    benchmark::DoNotOptimize(lines);
    if (out.char_count() != kCapChars) state.SkipWithError("cap not reached");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

BENCHMARK(BM_BareReadLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LineCaptureWithCap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
