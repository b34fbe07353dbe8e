// The editor panel in the headless window at 1440 × 900, each pair timed in one loop:
//   - a frame with a 50,000-line file open against an empty file (goal: ratio <= 1.5);
//   - a review frame of a 10,000-line proposal file with hunks at both ends against a 20-line
//     one (goal: ratio <= 2);
//   - keystroke to painted frame in the 50,000-line file against a 10-line one (goal: <= 1.5).
// A frame renders every view again and paints; a keystroke is a typed character and its
// backspace, each followed by a painted frame, so the buffers hold the same text every time.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/editor/editor_view.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/buffer_revisions.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "app/state/review_state.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"
#include "ui_paint/bench_pair.h"

using namespace vy;
using namespace vy::ui;

namespace {

constexpr Size kWindow{1440, 900};

const int kBigLines = vy::bench::sized(50'000, 500);
const int kReviewLines = vy::bench::sized(10'000, 300);

struct PairTimes {
  double ours = 0;
  double theirs = 0;
};
PairTimes g_frame;
PairTimes g_review;
PairTimes g_typing;

template <class Ours, class Theirs>
void time_pair(benchmark::State& state, PairTimes& times, const std::string& ours_name, Ours ours,
               const std::string& theirs_name, Theirs theirs) {
  vy::bench::time_pair(state, ours_name, ours, theirs_name, theirs);
  times = {state.counters[ours_name + "_ms"], state.counters[theirs_name + "_ms"]};
}

std::string code_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "    let value_" + std::to_string(i) + " = compute(" + std::to_string(i * 7) + ");\n";
  }
  return text;
}

// One editor in its own window over its own state, with one document open.
struct Editor {
  Editor(TestApp& t, std::string path, std::string text) : app(t.app()) {
    state->open_documents.write()->push_back(app::opened_document(*state, path, text));
    *state->active_file.write() = path;
    window = std::make_unique<TestWindow>(t, kWindow, [&](Window& w, App& a) {
      view = app::EditorView::create(w, a, state);
      return AnyView(view);
    });
    frame();
  }
  ~Editor() {
    window.reset();
    runtime->shutdown();
  }
  void frame() {
    window->draw();
    window->render();
  }
  void focus_code_at_start() {
    window->click(window->find_by_id("editor-input-holder")->bounds.origin + Point{40, 10});
    frame();
  }
  void keystroke() {
    window->type("x");
    window->render();
    window->key("backspace");
    window->render();
  }

  App& app;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(1);
  std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>(
      runtime, app::unwired_job_launcher(), std::make_shared<app::MemoryCredentialStore>());
  Entity<app::EditorView> view;
  std::unique_ptr<TestWindow> window;
};

void BM_Frame50000LinesVsEmpty(benchmark::State& state) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  Editor big(t, "src/big.rs", code_text(kBigLines));
  Editor empty(t, "src/empty.rs", "");
  time_pair(
      state, g_frame, "lines_50000", [&] { big.frame(); }, "empty", [&] { empty.frame(); });
}

// A proposal that changes the first and the last line of the file.
void install_review(Editor& editor, int lines) {
  const std::string original = code_text(lines);
  std::string proposed = original;
  proposed.replace(0, 4, "////");
  proposed.replace(proposed.size() - 3, 2, "/*");
  app::ProposalFile file;
  file.path = "src/review.rs";
  file.original = original;
  file.proposed = proposed;
  app::set_review_proposal(*editor.state, "edit", "both ends", {file});
  editor.frame();
}

void BM_ReviewFrame10000LinesVs20(benchmark::State& state) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  Editor big(t, "src/review.rs", code_text(kReviewLines));
  Editor small(t, "src/review.rs", code_text(20));
  install_review(big, kReviewLines);
  install_review(small, 20);
  time_pair(
      state, g_review, "lines_10000", [&] { big.frame(); }, "lines_20", [&] { small.frame(); });
}

void BM_Keystroke50000LinesVs10(benchmark::State& state) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  (void)app::bind_code_input_keys(t.app());
  (void)app::bind_text_input_keys(t.app());
  Editor big(t, "src/big.rs", code_text(kBigLines));
  Editor small(t, "src/small.rs", code_text(10));
  big.focus_code_at_start();
  small.focus_code_at_start();
  time_pair(
      state, g_typing, "lines_50000", [&] { big.keystroke(); }, "lines_10",
      [&] { small.keystroke(); });
}

void print_ratio(const char* what, const PairTimes& times, double goal) {
  if (times.theirs <= 0) return;
  const double ratio = times.ours / times.theirs;
  std::printf("%s (%.3f ms / %.3f ms): %.2f (goal <= %.1f) %s\n", what, times.ours, times.theirs,
              ratio, goal, ratio <= goal ? "ok" : "MISSED");
}

}  // namespace

BENCHMARK(BM_Frame50000LinesVsEmpty)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_ReviewFrame10000LinesVs20)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_Keystroke50000LinesVs10)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  print_ratio("editor frame, 50,000-line file / empty file", g_frame, 1.5);
  print_ratio("editor review frame, 10,000-line proposal file / 20-line one", g_review, 2.0);
  print_ratio("editor keystroke to painted frame, 50,000 lines / 10 lines", g_typing, 1.5);
  benchmark::Shutdown();
  return 0;
}
