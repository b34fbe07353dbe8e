// Typing in the whole workspace window at 1440 × 900, its "Local changes" panel shown, with the
// real typescript-language-server holding the document:
//   - keystroke to painted frame in a 50,000-line TypeScript file against a 100-line one (goal:
//     ratio <= 1.5). The files have an unsaved change in their first line, so the panel shows from
//     the start, and the keystrokes go near their end: a typed character and its backspace, each
//     followed by a painted frame, so the buffers hold the same text every time. Each key's frame
//     draws the panel's diff of the key before, which its job made off the UI thread meanwhile;
//   - the growth of the program's peak resident memory while 200 characters are typed near the end
//     of the 50,000-line file, each followed by a painted frame, until its server holds the last
//     one and the panel shows its diff (goal: <= 20 MB).
//
// The server comes from OSTREL_LSP_TYPESCRIPT_PROGRAM, else the tool folder scripts/bootstrap
// fills (build/lsp-servers). Without it the program says so and exits with 77 (skipped).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/lsp_session.h"
#include "app/state/lsp_sync.h"
#include "bench_smoke.h"
#include "typescript_server.h"
#include "typescript_source.h"
#include "typing_memory.h"
#include "workspace_window.h"

using namespace vy;
using namespace vy::ui;

namespace {

using Clock = std::chrono::steady_clock;
constexpr Size kWindow{1440, 900};

const int kBigLines = vy::bench::sized(50'000, 500);
const int kSmallLines = 100;
const int kTypedCharacters = vy::bench::sized(200, 20);

double g_big_ms = 0;
double g_small_ms = 0;
double g_panel_renders_per_key = 0;
double g_memory_growth_mb = -1;
std::string g_error;

// The whole window over a state of its own (and so a server of its own), with one TypeScript
// document of a workspace open and held by the server.
struct TypingWindow : vy::bench::WorkspaceWindow {
  TypingWindow(TestApp& t, std::string name, int lines)
      : WorkspaceWindow(t, "/tmp/vy-bench-window-typing-XXXXXX", name + ".ts",
                        vy::bench::typescript_source(lines), kWindow) {
    if (auto opened = app::lsp_sync_document(state, path, ""); !opened)
      g_error = opened.error().chain_text();
  }
  // An unsaved change in the first line, then the caret near the end of the file.
  void start_typing_near_the_end(int lines) {
    window->click(window->find_by_id("editor-input-holder")->bounds.origin + Point{40, 10});
    window->type("z");
    frame();
    *state->editor_cursor.write() =
        app::EditorCursor{path, static_cast<std::uint32_t>(lines - 3), 10};
    frame();
    frame();
  }
  // A typed character and its backspace, each followed by a painted frame, in ms. Before each key,
  // untimed, the panel's diff of the last one ends and is taken in, so each key's frame draws the
  // new diff and starts the next: both files' panels do the same work for every key.
  double timed_keystroke() {
    double ms = 0;
    for (const bool typed : {true, false}) {
      (void)test.run_until([&] { return !view.read(test.app()).diff.read(test.app()).computing(); },
                           std::chrono::minutes(1));
      const auto start = Clock::now();
      if (typed) {
        window->type("x");
      } else {
        window->key("backspace");
      }
      window->render();
      ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    return ms;
  }
  std::uint64_t panel_render_count() {
    return window->render_count(view.read(test.app()).diff.id());
  }
  bool diff_panel_shown() { return window->find_by_id("diff-view").has_value(); }
  // The server holds the buffer as it is now, and the panel has no diff left to make.
  bool caught_up() {
    test.run_pending();  // a diff that ended is taken in
    window->draw_if_needed();
    window->render();
    return vy::bench::server_holds_buffer(*state, path) &&
           !view.read(test.app()).diff.read(test.app()).computing();
  }
  void wait_until_caught_up() {
    while (!caught_up()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

void BM_WindowKeystrokeWithDiffPanel50000LinesVs100(benchmark::State& state) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  (void)app::bind_code_input_keys(t.app());
  (void)app::bind_text_input_keys(t.app());
  TypingWindow big(t, "big", kBigLines);
  TypingWindow small(t, "small", kSmallLines);
  if (!g_error.empty()) {
    state.SkipWithError(g_error.c_str());
    return;
  }
  big.start_typing_near_the_end(kBigLines);
  small.start_typing_near_the_end(kSmallLines);
  if (!big.diff_panel_shown() || !small.diff_panel_shown()) {
    g_error = "the Local changes panel is not shown";
    state.SkipWithError(g_error.c_str());
    return;
  }
  const std::uint64_t panel_renders = big.panel_render_count();
  double big_ms = 0;
  double small_ms = 0;
  for (auto _ : state) {
    big_ms += big.timed_keystroke();
    small_ms += small.timed_keystroke();
  }
  const auto n = static_cast<double>(state.iterations());
  g_big_ms = big_ms / n;
  g_small_ms = small_ms / n;
  state.counters["lines_50000_ms"] = g_big_ms;
  state.counters["lines_100_ms"] = g_small_ms;
  // Each keystroke is a character and its backspace.
  g_panel_renders_per_key =
      static_cast<double>(big.panel_render_count() - panel_renders) / (2.0 * n);

  // Memory: 200 characters typed near the end of the large file, each painted, until the server
  // has them and the panel shows them.
  g_memory_growth_mb = vy::bench::typing_peak_growth_mb(t, *big.window, kTypedCharacters,
                                                        [&] { big.wait_until_caught_up(); });
  state.counters["typing_peak_growth_mb"] = g_memory_growth_mb;
}

}  // namespace

BENCHMARK(BM_WindowKeystrokeWithDiffPanel50000LinesVs100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vy::bench::sized(300, 1));

int main(int argc, char** argv) {
  if (!vy::bench::typescript_server_available()) return vy::bench::kSkipped;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_small_ms > 0) {
    const double ratio = g_big_ms / g_small_ms;
    std::printf(
        "ratio keystroke near the end to painted window frame, Local changes shown, 50,000 lines "
        "/ 100 lines (%.3f ms / %.3f ms): %.2f (goal <= 1.5) %s\n",
        g_big_ms, g_small_ms, ratio, ratio <= 1.5 ? "ok" : "MISSED");
    std::printf(
        "the Local changes panel of the 50,000-line file drew %.2f times per typed "
        "character\n",
        g_panel_renders_per_key);
  }
  if (g_memory_growth_mb >= 0) {
    std::printf(
        "peak memory growth typing %d characters near the end of the 50,000-line file: %.1f MB "
        "(goal <= 20 MB) %s\n",
        kTypedCharacters, g_memory_growth_mb, g_memory_growth_mb <= 20 ? "ok" : "MISSED");
  }
  if (!g_error.empty()) std::printf("error: %s\n", g_error.c_str());
  return g_error.empty() ? 0 : 1;
}
