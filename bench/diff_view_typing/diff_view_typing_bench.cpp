// Keystroke to painted frame in the headless window at 1440 × 900 while the diff view shows a
// 10,000-line document with a change in about one line of twenty: a character typed into the
// buffer, then the frame (the new pair's diff runs on the blocking pool; the frame draws the last
// one), against the same frame of the same document with its diff ready and the buffer written
// with the text it already holds (goal: ratio <= 1.3). Also printed: how long after the last
// keystroke the newest diff is shown, and what a keystroke that diffed on the UI thread would add.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/components/diff_view/diff_view.h"
#include "app/proposal_diff/line_diff.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"
#include "ui_paint/bench_pair.h"

using namespace vy;
using namespace vy::ui;

namespace {

constexpr Size kWindow{1440, 900};
const int kLines = vy::bench::sized(10'000, 200);

struct Figures {
  double typing_ms = 0;
  double ready_ms = 0;
  double shown_after_ms = 0;
  double ui_thread_diff_ms = 0;
};
Figures g_figures;

std::string code_line(int i) {
  std::string line = "    let value_" + std::to_string(i) + " = compute(" + std::to_string(i * 7);
  line += i % 3 == 0 ? ", flag);" : ");";
  return line.substr(0, 40);
}

struct Document {
  std::string saved;
  std::string text;
};

// The saved text, and the buffer with every twentieth line changed.
Document document() {
  Document d;
  for (int i = 0; i < kLines; ++i) {
    d.saved += code_line(i) + "\n";
    d.text += (i % 20 == 7 ? "    // edited " + std::to_string(i) : code_line(i)) + "\n";
  }
  return d;
}

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_DiffViewTyping10000LinesVsDiffReady(benchmark::State& state) {
  TestApp t;
  auto app_state =
      std::make_shared<app::AppState>(std::make_shared<Runtime>(1), app::unwired_job_launcher(),
                                      std::make_shared<app::MemoryCredentialStore>());
  const Document doc = document();
  app_state->open_documents.write()->push_back(
      app::OpenDocument{"src/big.rs", doc.text, doc.saved, true});
  *app_state->active_file.write() = "src/big.rs";
  Entity<app::DiffView> view;
  TestWindow w(t, kWindow, [&](Window& window, App& app) {
    view = app::DiffView::create(window, app, app_state);
    return AnyView(view);
  });
  auto computing = [&] { return view.read(t.app()).computing(); };
  auto frame = [&] {
    view.update(t.app(), [](app::DiffView&, Context<app::DiffView>& cx) { cx.notify(); });
    w.draw();
    w.render();
    t.run_pending();  // a diff that ended is taken in
  };
  // The first diff is ready before the timing starts.
  (void)t.run_until([&] { return !computing(); }, std::chrono::minutes(2));
  frame();

  // Typing near the top of the buffer: every keystroke is a pair no diff has seen.
  std::string typed = doc.text;
  const std::size_t caret = typed.find('\n') + 1;
  auto keystroke = [&] {
    typed.insert(caret, "x");
    app_state->open_documents.write()->front().text = typed;
    frame();
  };
  // The same document and frame with nothing new to diff.
  std::string ready_text;
  auto ready_frame = [&] {
    ready_text = app_state->open_documents.read()->front().text;
    app_state->open_documents.write()->front().text = ready_text;
    frame();
  };
  vy::bench::time_pair(state, "typing", keystroke, "diff_ready", ready_frame);
  g_figures.typing_ms = state.counters["typing_ms"];
  g_figures.ready_ms = state.counters["diff_ready_ms"];

  const auto last = Clock::now();
  (void)t.run_until(
      [&] {
        w.draw_if_needed();
        return !computing();
      },
      std::chrono::minutes(2));
  g_figures.shown_after_ms = ms_since(last);

  const auto start = Clock::now();
  benchmark::DoNotOptimize(app::line_diff(doc.saved, typed));
  g_figures.ui_thread_diff_ms = ms_since(start);
}

}  // namespace

BENCHMARK(BM_DiffViewTyping10000LinesVsDiffReady)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const Figures& f = g_figures;
  if (f.ready_ms > 0) {
    const double ratio = f.typing_ms / f.ready_ms;
    std::printf(
        "diff view keystroke to painted frame, %d lines with many unsaved changes / the same frame "
        "with its diff ready (%.3f ms / %.3f ms): %.2f (goal <= 1.3) %s\n",
        kLines, f.typing_ms, f.ready_ms, ratio, ratio <= 1.3 ? "ok" : "MISSED");
    std::printf(
        "newest diff shown %.1f ms after the last keystroke; a keystroke that diffed on the UI "
        "thread would wait %.1f ms more\n",
        f.shown_after_ms, f.ui_thread_diff_ms);
  }
  benchmark::Shutdown();
  return 0;
}
