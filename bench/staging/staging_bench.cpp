// A 500-file change set (4 KiB files: half replace existing files, half are new files in new
// folders) through apply_staged_writes, against writing the same files directly (folders made,
// each file opened, written and closed). Each side runs on a freshly prepared workspace that has
// been syncfs'd, so neither pays for the other's writeback. Goal on /dev/shm: staged / direct <= 5;
// on the temp folder's disk the ratio is reported only (ext4 flushes files truncated in place, so
// there the direct side may be the slower one). VY_BENCH_SMOKE=1 runs each side once on 20 files,
// which only shows that the benchmark still runs and prints its ratio lines.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/git_ops/staging.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileBytes = 4096;

bool smoke_run() {
  const char* value = std::getenv("VY_BENCH_SMOKE");
  return value != nullptr && std::string_view(value) == "1";
}

const int kFiles = smoke_run() ? 20 : 500;

void timed_for_two_seconds(benchmark::internal::Benchmark* b) {
  if (smoke_run()) {
    b->Iterations(1);
  } else {
    b->MinTime(2.0);
  }
}

std::vector<vy::StagedChange> change_set() {
  std::vector<vy::StagedChange> changes;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path =
        i % 2 == 0 ? "src/m" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".rs"
                   : "new/d" + std::to_string(i % 25) + "/n" + std::to_string(i) + ".rs";
    changes.push_back({path, std::string(kFileBytes, static_cast<char>('a' + i % 26)), false});
  }
  return changes;
}

bool write_bytes(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && written;
}

bool write_directly(const fs::path& root, const std::vector<vy::StagedChange>& changes) {
  for (const vy::StagedChange& change : changes) {
    const fs::path target = root / change.path;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error || !write_bytes(target, change.contents)) return false;
  }
  return true;
}

// The existing half with other contents, flushed to disk.
fs::path prepare(const fs::path& base, const std::vector<vy::StagedChange>& changes, int round) {
  const fs::path root =
      base / ("vy-bench-staging-" + std::to_string(::getpid()) + "-" + std::to_string(round));
  fs::remove_all(root);
  for (int i = 0; i < kFiles; i += 2) {
    const fs::path target = root / changes[i].path;
    fs::create_directories(target.parent_path());
    write_bytes(target, std::string(kFileBytes, 'z'));
  }
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::syncfs(fd);
    ::close(fd);
  }
  return root;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// By folder; the last (longest) run of each benchmark wins.
std::map<std::string, double> g_ratios;

// Both sides alternate, one right after the other, so a changing load falls on both alike.
void run_side_by_side(benchmark::State& state, const fs::path& base) {
  const std::vector<vy::StagedChange> changes = change_set();
  std::vector<double> staged_times;
  std::vector<double> direct_times;
  int round = 0;
  for (auto _ : state) {
    const fs::path staged_root = prepare(base, changes, round++);
    auto start = Clock::now();
    auto outcome = vy::apply_staged_writes(staged_root, changes);
    const double staged = std::chrono::duration<double>(Clock::now() - start).count();
    if (!outcome) state.SkipWithError(outcome.error().message().c_str());
    fs::remove_all(staged_root);

    const fs::path direct_root = prepare(base, changes, round++);
    start = Clock::now();
    if (!write_directly(direct_root, changes)) state.SkipWithError("direct writes failed");
    const double direct = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(direct_root);

    staged_times.push_back(staged);
    direct_times.push_back(direct);
    state.SetIterationTime(staged);
  }
  const double staged = median(staged_times);
  const double direct = median(direct_times);
  state.counters["staged_ms"] = staged * 1e3;
  state.counters["direct_ms"] = direct * 1e3;
  g_ratios[base.string()] = direct > 0 ? staged / direct : 0;
}

void BM_StagedAgainstDirectOnShm(benchmark::State& state) {
  if (!fs::is_directory("/dev/shm")) {
    state.SkipWithError("no /dev/shm");
    return;
  }
  run_side_by_side(state, "/dev/shm");
}

void BM_StagedAgainstDirectOnTempDisk(benchmark::State& state) {
  run_side_by_side(state, fs::temp_directory_path());
}

BENCHMARK(BM_StagedAgainstDirectOnShm)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(timed_for_two_seconds);
BENCHMARK(BM_StagedAgainstDirectOnTempDisk)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(timed_for_two_seconds);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [where, ratio] : g_ratios) {
    const char* verdict = where != "/dev/shm" ? "(report only)"
                          : ratio <= 5.0      ? "(goal <= 5) ok"
                                              : "(goal <= 5) MISSED";
    std::printf("staged apply / direct writes on %s: %.2f %s\n", where.c_str(), ratio, verdict);
  }
  benchmark::Shutdown();
  return 0;
}
