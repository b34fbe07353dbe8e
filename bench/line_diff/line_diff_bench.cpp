// line_diff of 10,000 against 10,000 lines of up to 40 bytes, with changes spread down to the last
// line, against the full-table computation on the same texts: the same hunks, the peak memory the
// call allocates (its result included; goal <= 16 MB) and the time as a ratio (goal <= 1.0). Also
// printed: the time and peak memory of line_diff of two unrelated 100,000-line texts, which share
// no common run to cut off (goal <= 64 MB).

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "app/proposal_diff/full_table_line_diff.h"
#include "app/proposal_diff/line_diff.h"
#include "bench_smoke.h"

namespace {

// Bytes held by operator new, and the most held since the last reset.
std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};

// The usable size of a block can exceed the size asked for, so the figures count what malloc
// really set aside. The peak is raised by a compare-and-swap loop: a failed exchange reloads
// `peak`, and the loop ends once this thread has stored its total or another has stored one at
// least as high.
void note_allocation(void* p) {
  const long long held = g_held += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
  }
}

void* counted_new(std::size_t size) {
  // malloc(0) may return null, which the next line would take for running out of memory, so an
  // empty request asks for one byte.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  note_allocation(p);
  return p;
}

void counted_delete(void* p) {
  if (p == nullptr) return;
  // Measured the same way as in note_allocation, so that a block takes off what it added; the size
  // has to be read before the block is freed.
  g_held -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

// These replace the global operators for the whole program, so allocations made inside the diff
// are counted without changing its code. Single, array and sized forms must all go through the
// same pair of functions, or the running total would drift.
void* operator new(std::size_t size) {
  return counted_new(size);
}
void* operator new[](std::size_t size) {
  return counted_new(size);
}
void operator delete(void* p) noexcept {
  counted_delete(p);
}
void operator delete[](void* p) noexcept {
  counted_delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
  counted_delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  counted_delete(p);
}

namespace {

const std::size_t kLines = vy::bench::sized<std::size_t>(10'000, 200);

std::string random_line(std::mt19937& random) {
  // Both bounds are inclusive: a line has 0 to 40 letters, so empty lines occur.
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::string line(static_cast<std::size_t>(length(random)), ' ');
  for (char& c : line) c = static_cast<char>(letter(random));
  return line;
}

struct Texts {
  std::string old_text;
  std::string new_text;
};

// Old lines are random; the new text replaces, inserts or drops about one line in twenty, keeps
// the line count at 10,000 and always changes the last line.
const Texts& texts() {
  static const Texts made = [] {
    // A fixed seed, so that repeated runs of the program compare the same texts.
    std::mt19937 random(7);
    std::vector<std::string> old_lines;
    for (std::size_t i = 0; i < kLines; ++i) old_lines.push_back(random_line(random));
    std::vector<std::string> new_lines;
    // Sixty equally likely rolls, three of which change something: 3/60 is one line in twenty.
    std::uniform_int_distribution<int> change(0, 59);
    for (std::size_t i = 0; i < kLines; ++i) {
      const int roll = change(random);
      if (roll == 0) {
        new_lines.push_back(random_line(random));  // replaced
      } else if (roll == 1) {
        new_lines.push_back(random_line(random));  // inserted
        new_lines.push_back(old_lines[i]);
      } else if (roll != 2) {
        new_lines.push_back(old_lines[i]);  // roll 2 drops the line
      }
    }
    // Insertions and drops rarely cancel out exactly, so the end is cut or padded to the exact
    // count.
    new_lines.resize(kLines, "filler");
    // Random lines hold only the letters a to z, so this one, with its spaces and comma, equals no
    // old line and the last hunk has to reach the end.
    new_lines.back() = "the last line, changed";
    Texts texts;
    for (const std::string& line : old_lines) texts.old_text += line + "\n";
    for (const std::string& line : new_lines) texts.new_text += line + "\n";
    return texts;
  }();
  return made;
}

// Two texts of random lines, unrelated.
Texts unrelated_texts(std::size_t lines) {
  // One generator feeds both texts in turn; seeding it again for the second would make them
  // identical.
  std::mt19937 random(11);
  Texts texts;
  for (std::size_t i = 0; i < lines; ++i) texts.old_text += random_line(random) + "\n";
  for (std::size_t i = 0; i < lines; ++i) texts.new_text += random_line(random) + "\n";
  return texts;
}

double g_line_diff_seconds = 0;
double g_full_table_seconds = 0;

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// 3 for {1, 2, 3, 4}.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Only the call to `diff` lies between the two clock readings; storing the time and freeing the
// result do not count. The median goes out through `median_seconds` for main to compare.
template <typename Diff>
void run(benchmark::State& state, Diff diff, double& median_seconds) {
  const Texts& input = texts();
  std::vector<double> times;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto lines = diff(input.old_text, input.new_text);
    const auto end = Clock::now();
    benchmark::DoNotOptimize(lines);
    times.push_back(std::chrono::duration<double>(end - start).count());
    state.SetIterationTime(times.back());
  }
  median_seconds = median(times);
}

void BM_LineDiff(benchmark::State& state) {
  run(state, vy::app::line_diff, g_line_diff_seconds);
}

void BM_FullTableLineDiff(benchmark::State& state) {
  run(state, vy::app::reference::full_table_line_diff, g_full_table_seconds);
}

BENCHMARK(BM_LineDiff)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(vy::bench::iterations<7>);
BENCHMARK(BM_FullTableLineDiff)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Apply(vy::bench::iterations<3>);

}  // namespace

int main(int argc, char** argv) {
  // Built before the counters are read, since the first call allocates both texts.
  const Texts& input = texts();

  // The peak restarts from what is already held, not from zero, and `before` is subtracted later:
  // with 5 MB held and a peak of 12 MB, the call is charged 7 MB.
  g_peak = g_held.load();
  const long long before = g_held.load();
  const auto lines = vy::app::line_diff(input.old_text, input.new_text);
  // Read before the full-table diff runs, whose own allocations could raise the peak.
  const double peak_mb = static_cast<double>(g_peak.load() - before) / (1 << 20);
  const auto reference = vy::app::reference::full_table_line_diff(input.old_text, input.new_text);
  const auto hunks = vy::app::build_hunks(lines);
  // The last line always differs, so a correct diff has at least one hunk for `back()` to look at.
  const bool same = lines == reference && hunks == vy::app::build_hunks(reference) &&
                    hunks.back().end == lines.size();

  const std::size_t unrelated_lines = vy::bench::sized<std::size_t>(100'000, 300);
  const Texts unrelated = unrelated_texts(unrelated_lines);
  g_peak = g_held.load();
  const long long unrelated_before = g_held.load();
  const auto unrelated_start = std::chrono::steady_clock::now();
  // Only the count is kept: the result is freed at the end of this statement, within the timed
  // span, but the peak has already recorded it.
  const std::size_t unrelated_count =
      vy::app::line_diff(unrelated.old_text, unrelated.new_text).size();
  const double unrelated_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - unrelated_start)
          .count();
  const double unrelated_mb = static_cast<double>(g_peak.load() - unrelated_before) / (1 << 20);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("line_diff of %zu against %zu lines: %zu diff lines, %zu hunks, %s\n", kLines, kLines,
              lines.size(), hunks.size(),
              same ? "identical to the full-table diff, the last hunk at the end"
                   : "DIFFERENT from the full-table diff");
  std::printf("peak memory allocated by line_diff, result included: %.2f MB (goal <= 16) %s\n",
              peak_mb, peak_mb <= 16.0 ? "ok" : "MISSED");
  std::printf(
      "line_diff of two unrelated %zu-line texts: %zu diff lines in %.0f ms, %.1f MB allocated at "
      "its peak, result included (goal <= 64) %s\n",
      unrelated_lines, unrelated_count, unrelated_ms, unrelated_mb,
      unrelated_mb <= 64.0 ? "ok" : "MISSED");
  // Stays 0 when the full-table benchmark did not run, for instance when a filter left it out;
  // there is then no ratio to print.
  if (g_full_table_seconds > 0) {
    const double ratio = g_line_diff_seconds / g_full_table_seconds;
    std::printf(
        "line_diff / full-table diff time (medians, %.0f ms / %.0f ms): %.2f (goal <= 1.0) %s\n",
        g_line_diff_seconds * 1e3, g_full_table_seconds * 1e3, ratio,
        ratio <= 1.0 ? "ok" : "MISSED");
  }
  benchmark::Shutdown();
  // Only a differing diff fails the run; a missed memory or time goal is just printed.
  return same ? 0 : 1;
}
