// The execution panel in a headless 1,200 × 320 window (render, layout and paint into the window's
// image), the active tab holding generated output lines:
//   - a frame with 2,000 lines (every tab at the cap, three tabs) against a frame with 20, each
//     frame rendering the view again as the workspace's refresh does. Goal: ratio ≤ 1.5.
//   - the frame right after one more line is appended to a tab at the cap (the output follows it)
//     against the same frame with nothing appended.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/assets/embedded_asset_source.h"
#include "app/components/execution/execution_view.h"
#include "app/state/credential_store.h"
#include "app/state/terminal_ops.h"
#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"

namespace {

using namespace vy;
using namespace vy::app;

struct PanelHarness {
  PanelHarness(ui::TestApp& t, std::size_t lines, std::size_t tabs) {
    std::string dir = (std::filesystem::temp_directory_path() / "vy-term-bench-XXXXXX").string();
    state_dir = ::mkdtemp(dir.data());
    ::setenv("OSTREL_STATE_DIR", state_dir.c_str(), 1);
    state = load_app_state(std::make_shared<Runtime>(1), unwired_job_launcher(),
                           std::make_shared<MemoryCredentialStore>());
    for (std::size_t k = 0; k < tabs; ++k) {
      tab = new_terminal_tab(*state);
      for (std::size_t i = 0; i < lines; ++i) append(i);
    }
    window =
        std::make_unique<ui::TestWindow>(t, ui::Size{1200, 320}, [&](ui::Window& w, ui::App& app) {
          view = ExecutionView::create(w, app, state);
          return ui::AnyView(view);
        });
    frame();
  }
  ~PanelHarness() {
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(state_dir, ignored);
  }
  void append(std::size_t i) {
    append_terminal_line(*state, tab, 0, i % 7 == 0 ? 1 : 0,
                         "line " + std::to_string(i) + ": compiling module_" + std::to_string(i) +
                             " with a few more words of output");
  }
  void frame() {
    window->draw();
    window->render();
  }

  std::filesystem::path state_dir;
  std::shared_ptr<AppState> state;
  std::uint64_t tab = 0;
  ui::Entity<ExecutionView> view;
  std::unique_ptr<ui::TestWindow> window;
};

void BM_TerminalFrame2000LinesVs20(benchmark::State& state) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  PanelHarness large(t, vy::bench::sized<std::size_t>(kMaxTerminalLines, 400), 3);
  PanelHarness small(t, 20, 1);
  vy::bench::time_pair(
      state, "lines_2000", [&] { large.frame(); }, "lines_20", [&] { small.frame(); });
  state.counters["goal_ratio"] = 1.5;
}

void BM_AppendAtTheCapVsIdle(benchmark::State& state) {
  ui::TestApp t;
  t.app().set_asset_source(make_embedded_asset_source());
  PanelHarness h(t, kMaxTerminalLines, 1);
  std::size_t next = kMaxTerminalLines;
  vy::bench::time_pair(
      state, "appended",
      [&] {
        h.append(next++);
        h.frame();
      },
      "idle", [&] { h.frame(); });
}

}  // namespace

BENCHMARK(BM_TerminalFrame2000LinesVs20)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_AppendAtTheCapVsIdle)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);

BENCHMARK_MAIN();
