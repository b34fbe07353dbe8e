// kv_set on a 1 MB store against the bare cost of persisting the same bytes (write, fsync, rename
// with plain POSIX calls) in the same folder. Goal: kv_set stays within 3x of the bare cost.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/state/kv_format.h"
#include "app/state/kv_store.h"
#include "bench_smoke.h"

namespace {

namespace fs = std::filesystem;

fs::path bench_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "vy-bench-kv-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

// Settings, a terminal history and chat threads stored as JSON text inside string values, about 1
// MB.
vy::app::KvStore one_megabyte_store() {
  vy::app::KvStore store;
  store.replaces_file_safely = true;
  for (int i = 0; i < 30; ++i)
    store.entries["ide.setting." + std::to_string(i)] = "value " + std::to_string(i);
  std::string history = "[";
  for (int i = 0; i < 200; ++i)
    history += std::string(i ? "," : "") + "\"cargo test --package item" + std::to_string(i) + "\"";
  store.entries["ide.terminal.history.v1"] = history + "]";
  std::string threads = "[";
  for (int t = 0; t < 40; ++t) {
    threads += std::string(t ? "," : "") + R"({"id":"thread-)" + std::to_string(t) +
               R"(","title":"Refactor the parser","messages":[)";
    for (int m = 0; m < 135; ++m) {
      threads +=
          std::string(m ? "," : "") +
          R"({"role":"assistant","text":"Here is the change:\n```rust\nfn main() {\n    println!(\"hello\");\n}\n```\nИзменения применены.","streaming":false})";
    }
    threads += "]}";
  }
  store.entries["ide.chat.threads.v1"] = threads + "]";
  return store;
}

// The share of kv_set spent turning the map into the file's bytes.
void BM_Serialize(benchmark::State& state) {
  auto store = one_megabyte_store();
  size_t size = 0;
  for (auto _ : state) {
    auto bytes = vy::app::serialize_persisted_kv(store.entries);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["file_bytes"] = static_cast<double>(size);
}

// One plain durable replace: open, write, fsync, close, rename.
bool plain_save(const std::string& bytes, const fs::path& temporary, const fs::path& target) {
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                 ::fsync(fd) == 0;
  return ::close(fd) == 0 && written && ::rename(temporary.c_str(), target.c_str()) == 0;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double g_ratio = 0;

// The two are measured alternately, one right after the other, so that the disk's changing load
// (fsync latency swings widely on a shared machine) affects both alike; the ratio is of the
// medians.
void BM_KvSetAgainstPlainSave(benchmark::State& state) {
  auto store = one_megabyte_store();
  ::setenv("OSTREL_STATE_DIR", bench_folder().c_str(), 1);
  store.entries["ide.ui.theme_mode"] = "light";
  const std::string bytes = vy::app::serialize_persisted_kv(store.entries);
  const fs::path temporary = bench_folder() / "plain.json.tmp";
  const fs::path target = bench_folder() / "plain.json";
  std::vector<double> kv_times;
  std::vector<double> plain_times;
  bool dark = false;
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  for (auto _ : state) {
    dark = !dark;
    auto start = Clock::now();
    bool plain_first = dark;
    if (plain_first && !plain_save(bytes, temporary, target))
      state.SkipWithError("plain save failed");
    auto middle = Clock::now();
    if (!vy::app::kv_set(store, "ide.ui.theme_mode", dark ? "dark" : "light")) {
      state.SkipWithError("kv_set failed");
    }
    auto end = Clock::now();
    if (!plain_first && !plain_save(bytes, temporary, target))
      state.SkipWithError("plain save failed");
    auto after = Clock::now();
    kv_times.push_back(seconds(end - middle));
    plain_times.push_back(seconds(plain_first ? middle - start : after - end));
    state.SetIterationTime(seconds(end - middle));
  }
  double kv = median(kv_times);
  double plain = median(plain_times);
  state.counters["kv_set_ms"] = kv * 1e3;
  state.counters["plain_ms"] = plain * 1e3;
  state.counters["ratio"] = plain > 0 ? kv / plain : 0;
  state.counters["file_bytes"] = static_cast<double>(fs::file_size(bench_folder() / "app-kv.json"));
  g_ratio = plain > 0 ? kv / plain : 0;
}

BENCHMARK(BM_Serialize)->Unit(benchmark::kMillisecond)->Apply(vy::bench::once_in_smoke_run);
BENCHMARK(BM_KvSetAgainstPlainSave)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(vy::bench::run_for<2>);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_ratio > 0) {
    std::printf(
        "kv_set / plain write+fsync+rename of the same bytes (medians): %.2f (goal <= 3) %s\n",
        g_ratio, g_ratio <= 3.0 ? "ok" : "MISSED");
  }
  std::error_code ignored;
  fs::remove_all(bench_folder(), ignored);
  benchmark::Shutdown();
  return 0;
}
