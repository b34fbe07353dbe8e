#pragma once
// Benchmarks run in two ways: for their figures (scripts/bench), or once on a tiny input as a
// smoke run of the test suite (VY_BENCH_SMOKE=1), which checks that they still build, run and
// print their ratio line. A smoke run's figures mean nothing.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

namespace vy::bench {

// The exit code of a benchmark that cannot run here because a peer it needs is missing (a language
// server): it prints why, and its smoke run counts as skipped, not failed.
constexpr int kSkipped = 77;

inline bool smoke_run() {
  const char* value = std::getenv("VY_BENCH_SMOKE");
  return value != nullptr && std::string_view(value) == "1";
}

// The input size of a full run, or the tiny one of a smoke run.
template <class T>
T sized(T full, T smoke) {
  return smoke_run() ? smoke : full;
}

// For ->Apply(): at least `Seconds` of iterations, or exactly one in a smoke run.
template <int Seconds>
void run_for(benchmark::internal::Benchmark* b) {
  if (smoke_run()) {
    b->Iterations(1);
  } else {
    b->MinTime(Seconds);
  }
}

// For ->Apply(): the library's own choice of iterations, or one in a smoke run.
inline void once_in_smoke_run(benchmark::internal::Benchmark* b) {
  if (smoke_run()) b->Iterations(1);
}

// For ->Apply(): `Count` iterations, or one in a smoke run.
template <int Count>
void iterations(benchmark::internal::Benchmark* b) {
  b->Iterations(smoke_run() ? 1 : Count);
}

}  // namespace vy::bench
