// Typing with a language server running, in the editor panel of the headless window at
// 1440 × 900, against the real typescript-language-server:
//   - keystroke to painted frame in a 50,000-line TypeScript file against a 100-line one, both
//     open on their server (goal: ratio <= 1.5); a keystroke is a typed character and its
//     backspace, each followed by a painted frame, so the buffers hold the same text every time;
//   - the growth of the program's peak resident memory while 200 characters are typed into the
//     50,000-line file, each followed by a painted frame, until its server holds the last one
//     (goal: <= 20 MB).
//
// The server comes from OSTREL_LSP_TYPESCRIPT_PROGRAM, else the tool folder scripts/bootstrap
// fills (build/lsp-servers). Without it the program says so and exits with 77 (skipped).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/editor/editor_view.h"
#include "app/components/text_input/text_input_keys.h"
#include "app/state/buffer_revisions.h"
#include "app/state/credential_store.h"
#include "app/state/job_launcher.h"
#include "app/state/lsp_session.h"
#include "app/state/lsp_sync.h"
#include "bench_smoke.h"
#include "typescript_server.h"
#include "typescript_source.h"
#include "typing_memory.h"
#include "ui/platform/qt/test_window.h"
#include "ui_paint/bench_pair.h"

using namespace vy;
using namespace vy::ui;
namespace fs = std::filesystem;

namespace {

constexpr Size kWindow{1440, 900};

const int kBigLines = vy::bench::sized(50'000, 500);
const int kSmallLines = 100;
const int kTypedCharacters = vy::bench::sized(200, 20);

struct PairTimes {
  double ours = 0;
  double theirs = 0;
};
PairTimes g_typing;
double g_memory_growth_mb = -1;
std::string g_error;

struct Workspace {
  Workspace() {
    char pattern[] = "/tmp/vy-bench-lsp-typing-XXXXXX";
    root = fs::canonical(::mkdtemp(pattern));
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

// One editor in its own window over its own state (and so its own server), with one TypeScript
// document open and held by the server.
struct Editor {
  Editor(TestApp& t, const fs::path& root, std::string path, std::string text)
      : app(t.app()), path(path) {
    std::ofstream(root / path) << text;
    state->workspace.write()->workspace_root = root;
    state->open_documents.write()->push_back(app::opened_document(*state, path, text));
    *state->active_file.write() = path;
    window = std::make_unique<TestWindow>(t, kWindow, [&](Window& w, App& a) {
      view = app::EditorView::create(w, a, state);
      return AnyView(view);
    });
    frame();
    if (auto opened = app::lsp_sync_document(state, path, ""); !opened)
      g_error = opened.error().chain_text();
  }
  ~Editor() {
    window.reset();
    app::shutdown_lsp_clients(*state);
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
  // The server holds the buffer as it is now.
  void wait_for_server() {
    while (!vy::bench::server_holds_buffer(*state, path)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  App& app;
  std::string path;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(2);
  std::shared_ptr<app::AppState> state = std::make_shared<app::AppState>(
      runtime, app::unwired_job_launcher(), std::make_shared<app::MemoryCredentialStore>());
  Entity<app::EditorView> view;
  std::unique_ptr<TestWindow> window;
};

void BM_KeystrokeWithServer50000LinesVs100(benchmark::State& state) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  (void)app::bind_code_input_keys(t.app());
  (void)app::bind_text_input_keys(t.app());
  Workspace workspace;
  Editor big(t, workspace.root, "big.ts", vy::bench::typescript_source(kBigLines));
  Editor small(t, workspace.root, "small.ts", vy::bench::typescript_source(kSmallLines));
  if (!g_error.empty()) {
    state.SkipWithError(g_error.c_str());
    return;
  }
  big.focus_code_at_start();
  small.focus_code_at_start();
  vy::bench::time_pair(
      state, "lines_50000", [&] { big.keystroke(); }, "lines_100", [&] { small.keystroke(); });
  g_typing = {state.counters["lines_50000_ms"], state.counters["lines_100_ms"]};

  // Memory: 200 characters typed into the large file, each painted, until the server has them.
  g_memory_growth_mb = vy::bench::typing_peak_growth_mb(t, *big.window, kTypedCharacters,
                                                        [&] { big.wait_for_server(); });
  state.counters["typing_peak_growth_mb"] = g_memory_growth_mb;
}

}  // namespace

BENCHMARK(BM_KeystrokeWithServer50000LinesVs100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vy::bench::sized(300, 1));

int main(int argc, char** argv) {
  if (!vy::bench::typescript_server_available()) return vy::bench::kSkipped;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_typing.theirs > 0) {
    const double ratio = g_typing.ours / g_typing.theirs;
    std::printf(
        "ratio keystroke to painted frame with its server, 50,000 lines / 100 lines "
        "(%.3f ms / %.3f ms): %.2f (goal <= 1.5) %s\n",
        g_typing.ours, g_typing.theirs, ratio, ratio <= 1.5 ? "ok" : "MISSED");
  }
  if (g_memory_growth_mb >= 0) {
    std::printf(
        "peak memory growth typing %d characters into the 50,000-line file: %.1f MB "
        "(goal <= 20 MB) %s\n",
        kTypedCharacters, g_memory_growth_mb, g_memory_growth_mb <= 20 ? "ok" : "MISSED");
  }
  if (!g_error.empty()) std::printf("error: %s\n", g_error.c_str());
  return g_error.empty() ? 0 : 1;
}
