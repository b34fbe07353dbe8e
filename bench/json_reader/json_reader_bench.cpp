// Reading an object of 40,000 members (a tenth of them repeated) in value mode, which first
// collapses repeated keys, against text mode over the same text. Goal: value mode stays within 3x
// of text mode, for a map of strings and for a free JSON value alike.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "bench_smoke.h"
#include "core/support/json_reader.h"

namespace {

const int kMembers = vy::bench::sized(40'000, 400);

const std::string& document() {
  static const std::string text = [] {
    std::string out = "{";
    for (int i = 0; i < kMembers; ++i) {
      // Every tenth member repeats an earlier key, so both modes see duplicates.
      const int key = i % 10 == 9 ? i - 5 : i;
      out += (i ? ",\"k" : "\"k") + std::to_string(key) + "\":\"v" + std::to_string(i) + "\"";
    }
    return out + "}";
  }();
  return text;
}

// Text mode refuses repeated keys only in records; a map and a free value keep the last one.
using StringMap = std::map<std::string, std::string>;

template <typename T>
void BM_TextMode(benchmark::State& state) {
  for (auto _ : state) {
    auto value = vy::json::read_text<T>(document());
    if (!value) state.SkipWithError(value.error().message().c_str());
    benchmark::DoNotOptimize(value);
  }
}

template <typename T>
void BM_ValueMode(benchmark::State& state) {
  for (auto _ : state) {
    auto value = vy::json::read_value_text<T>(document());
    if (!value) state.SkipWithError(value.error().message().c_str());
    benchmark::DoNotOptimize(value);
  }
}

BENCHMARK(BM_TextMode<StringMap>)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::once_in_smoke_run);
BENCHMARK(BM_ValueMode<StringMap>)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::once_in_smoke_run);
BENCHMARK(BM_TextMode<nlohmann::ordered_json>)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::once_in_smoke_run);
BENCHMARK(BM_ValueMode<nlohmann::ordered_json>)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::once_in_smoke_run);

// Mean time per iteration of the runs above, by function name (without the "/iterations:1" a smoke
// run adds).
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) times[run.run_name.function_name] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  bool all_ok = true;
  for (const char* type : {"StringMap", "nlohmann::ordered_json"}) {
    const double text = collector.times[std::string("BM_TextMode<") + type + ">"];
    const double value = collector.times[std::string("BM_ValueMode<") + type + ">"];
    if (text <= 0) continue;
    const double ratio = value / text;
    all_ok = all_ok && ratio <= 3.0;
    std::printf("value mode / text mode, %d members into %s: %.2f (goal <= 3) %s\n", kMembers, type,
                ratio, ratio <= 3.0 ? "ok" : "MISSED");
  }
  benchmark::Shutdown();
  // A smoke run's figures mean nothing: it only has to print them.
  return all_ok || vy::bench::smoke_run() ? 0 : 1;
}
