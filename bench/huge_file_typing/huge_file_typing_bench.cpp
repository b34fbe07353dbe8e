// Typing at the end of a huge file in the whole workspace window at 1440 × 900: 20 characters typed
// one by one at the end of a 1,000,000-line file (about 61 MB), each followed by a painted frame,
// against the same at the end of a 100-line file. Each key goes through the editor's code input
// and into the state's open document, as a user's does. The goal is that a key costs what the edit
// costs, not what the file's size does: median and longest key of the large file over those of the
// small one <= 1.5.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/text_input/text_input_keys.h"
#include "bench_smoke.h"
#include "typescript_source.h"
#include "workspace_window.h"

using namespace vy;
using namespace vy::ui;

namespace {

constexpr Size kWindow{1440, 900};

const int kBigLines = vy::bench::sized(1'000'000, 1'000);
const int kSmallLines = 100;
const int kKeys = vy::bench::sized(20, 3);

struct Keys {
  double median_ms = 0;
  double longest_ms = 0;
};
Keys g_big;
Keys g_small;
std::string g_error;

// The whole window with one file of a workspace open in the editor.
struct TypingWindow : vy::bench::WorkspaceWindow {
  TypingWindow(TestApp& t, std::string name, int lines)
      : TypingWindow(t, std::move(name), lines, vy::bench::typescript_source(lines)) {}
  TypingWindow(TestApp& t, std::string name, int lines, const std::string& text)
      : WorkspaceWindow(t, "/tmp/vy-bench-huge-file-typing-XXXXXX", name + ".txt", text, kWindow),
        last_line(static_cast<std::uint32_t>(lines - 1)),
        last_column(
            static_cast<std::uint32_t>(text.size() - text.rfind('\n', text.size() - 2) - 2)) {}
  // The caret at the end of the last line, the editor focused.
  void start_typing_at_the_end() {
    window->click(window->find_by_id("editor-input-holder")->bounds.origin + Point{40, 10});
    *state->editor_cursor.write() = app::EditorCursor{path, last_line, last_column};
    frame();
    frame();
  }
  // Whether the document holds the typed keys at the end of its last line.
  bool typed_at_the_end(int count) {
    auto documents = state->open_documents.read();
    const GapText& text = documents->front().text;
    std::string typed;
    for (int i = 0; i < count; ++i) typed += static_cast<char>('a' + i % 26);
    const std::string tail = text.substr(text.size() - typed.size() - 1, typed.size());
    return tail == typed;
  }

  std::uint32_t last_line = 0;
  std::uint32_t last_column = 0;
};

Keys summary(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

void BM_TypingAtTheEnd1000000LinesVs100(benchmark::State& state) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  (void)app::bind_code_input_keys(t.app());
  (void)app::bind_text_input_keys(t.app());
  std::vector<double> big_ms;
  std::vector<double> small_ms;
  for (auto _ : state) {
    // A window of its own each time, so every run types into a freshly opened file.
    TypingWindow big(t, "big", kBigLines);
    TypingWindow small(t, "small", kSmallLines);
    big.start_typing_at_the_end();
    small.start_typing_at_the_end();
    const std::vector<double> big_keys = big.timed_keys(kKeys);
    const std::vector<double> small_keys = small.timed_keys(kKeys);
    if (!big.typed_at_the_end(kKeys) || !small.typed_at_the_end(kKeys)) {
      g_error = "the typed keys are not at the end of the document";
      state.SkipWithError(g_error.c_str());
      return;
    }
    big_ms.insert(big_ms.end(), big_keys.begin(), big_keys.end());
    small_ms.insert(small_ms.end(), small_keys.begin(), small_keys.end());
  }
  g_big = summary(big_ms);
  g_small = summary(small_ms);
  state.counters["lines_1000000_median_ms"] = g_big.median_ms;
  state.counters["lines_1000000_max_ms"] = g_big.longest_ms;
  state.counters["lines_100_median_ms"] = g_small.median_ms;
  state.counters["lines_100_max_ms"] = g_small.longest_ms;
}

}  // namespace

BENCHMARK(BM_TypingAtTheEnd1000000LinesVs100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vy::bench::sized(3, 1));

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_small.median_ms > 0) {
    const double median = g_big.median_ms / g_small.median_ms;
    const double longest = g_big.longest_ms / g_small.longest_ms;
    std::printf(
        "ratio key typed at the end to painted window frame, %d keys, 1,000,000 lines / 100 "
        "lines: median %.2f (%.3f ms / %.3f ms), longest %.2f (%.3f ms / %.3f ms) (goal <= 1.5) "
        "%s\n",
        kKeys, median, g_big.median_ms, g_small.median_ms, longest, g_big.longest_ms,
        g_small.longest_ms, median <= 1.5 && longest <= 1.5 ? "ok" : "MISSED");
  }
  if (!g_error.empty()) std::printf("error: %s\n", g_error.c_str());
  return g_error.empty() ? 0 : 1;
}
