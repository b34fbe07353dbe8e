// Two frames timed in one loop, so their ratio comes from one run under the same load.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace vy::bench {

template <class Ours, class Theirs>
void time_pair(benchmark::State& state, const std::string& ours_name, Ours ours,
               const std::string& theirs_name, Theirs theirs) {
  using clock = std::chrono::steady_clock;
  std::chrono::duration<double, std::milli> a{0}, b{0};
  for (auto _ : state) {
    auto t0 = clock::now();
    ours();
    auto t1 = clock::now();
    theirs();
    auto t2 = clock::now();
    a += t1 - t0;
    b += t2 - t1;
  }
  double n = static_cast<double>(state.iterations());
  state.counters[ours_name + "_ms"] = a.count() / n;
  state.counters[theirs_name + "_ms"] = b.count() / n;
  state.counters["ratio"] = a.count() / b.count();
}

}  // namespace vy::bench
