// A hover against a warm typescript-language-server: from request_hover (the UI operation) to the
// ui_revision increment of its report, against the hover request's own round trip through the
// client (queued for the writer, framed onto the server's input, its reply read and routed by the
// reader). Medians of 50; goal: ratio <= 1.2. The cold first hover (server start, handshake,
// didOpen, hover) is reported without a goal.
//
// The server comes from OSTREL_LSP_TYPESCRIPT_PROGRAM, else the tool folder scripts/bootstrap
// fills (build/lsp-servers). Without it the program says so and exits with 77 (skipped).

#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/lsp_paths.h"
#include "app/state/lsp_requests.h"
#include "app/state/lsp_session.h"
#include "bench_smoke.h"
#include "server_path.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using namespace vy::app;

struct Setup {
  fs::path root;
  fs::path state_dir;
  std::shared_ptr<vy::Runtime> runtime = std::make_shared<vy::Runtime>(4);
  std::shared_ptr<AppState> state;
  std::vector<double> warm_ms;
  std::vector<double> frame_ms;
  double cold_ms = 0;
  std::string error;

  Setup() {
    char pattern[] = "/tmp/vy-bench-hover-XXXXXX";
    root = fs::canonical(::mkdtemp(pattern));
    state_dir = root / ".state";
    fs::create_directories(state_dir);
    std::ofstream(root / "a.ts") << "export function greet(name: string): string {\n"
                                    "  return \"hello \" + name;\n}\n";
    std::ofstream(root / "b.ts") << "import { greet } from \"./a\";\n"
                                    "export const message = greet(\"x\");\n";
    ::setenv("OSTREL_STATE_DIR", state_dir.c_str(), 1);
    state = load_app_state(runtime, nullptr, nullptr);
    state->workspace.write()->workspace_root = root;
    const std::string text =
        "import { greet } from \"./a\";\nexport const message = greet(\"x\");\n";
    state->open_documents.write()->push_back(OpenDocument{"b.ts", text, text, false});
    *state->active_file.write() = "b.ts";
    *state->editor_cursor.write() = EditorCursor{"b.ts", 1, 24};
  }
  ~Setup() {
    shutdown_lsp_clients(*state);
    state.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // request_hover until its report has raised the UI revision.
  double hover_once() {
    *state->lsp_status.write() = "";
    const auto before = state->ui_revision.load();
    const auto start = Clock::now();
    request_hover(state);
    // A short sleep rather than a spin: a spinning reader takes a core the jobs need.
    // Every text the hover's report writes starts with "hover"; the server's start writes its own
    // text and a diagnostics report raises the revision as well, so neither ends the wait.
    while (state->ui_revision.load() == before || !state->lsp_status.read()->starts_with("hover"))
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    const auto end = Clock::now();
    if (!state->lsp_status.read()->starts_with("hover b.ts")) error = *state->lsp_status.read();
    return std::chrono::duration<double, std::milli>(end - start).count();
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void BM_ColdFirstHover(benchmark::State& bench) {
  for (auto _ : bench) {
    const double ms = setup().hover_once();
    setup().cold_ms = ms;
    bench.SetIterationTime(ms / 1000.0);
  }
  if (!setup().error.empty()) bench.SkipWithError(setup().error.c_str());
}

void BM_WarmHover(benchmark::State& bench) {
  for (auto _ : bench) {
    const double ms = setup().hover_once();
    setup().warm_ms.push_back(ms);
    bench.SetIterationTime(ms / 1000.0);
  }
  if (!setup().error.empty()) bench.SkipWithError(setup().error.c_str());
}

void BM_HoverFrameRoundTrip(benchmark::State& bench) {
  auto client = running_lsp_client(*setup().state, "typescript");
  if (!client) {
    bench.SkipWithError("no typescript session");
    return;
  }
  const auto uri = file_uri(setup().root, "b.ts").value();
  for (auto _ : bench) {
    vy::lsp::Json params = vy::lsp::Json::object();
    params["textDocument"] = {{"uri", uri}};
    params["position"] = {{"line", 1}, {"character", 24}};
    const auto start = Clock::now();
    auto reply = vy::lsp::lsp_request(*client, "textDocument/hover", std::move(params));
    const auto end = Clock::now();
    if (!reply) bench.SkipWithError(reply.error().message().c_str());
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    setup().frame_ms.push_back(ms);
    bench.SetIterationTime(ms / 1000.0);
  }
}

// The request job alone, on the calling thread: where the time goes between the two.
void BM_HoverJobInline(benchmark::State& bench) {
  for (auto _ : bench) {
    const auto start = Clock::now();
    auto done = lsp_hover(setup().state, "b.ts", 1, 24);
    const auto end = Clock::now();
    if (!done) bench.SkipWithError(done.error().message().c_str());
    bench.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

BENCHMARK(BM_ColdFirstHover)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// Interleaving would be fairer under load, but each needs the other idle: run them in turn.
BENCHMARK(BM_WarmHover)
    ->Apply(vy::bench::iterations<50>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverJobInline)
    ->Apply(vy::bench::iterations<50>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverFrameRoundTrip)
    ->Apply(vy::bench::iterations<50>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("OSTREL_LSP_TYPESCRIPT_PROGRAM") == nullptr) {
    ::setenv("OSTREL_LSP_TYPESCRIPT_PROGRAM", bootstrap_typescript_server().c_str(), 1);
  }
  const char* server = std::getenv("OSTREL_LSP_TYPESCRIPT_PROGRAM");
  if (::access(server, X_OK) != 0) {
    std::printf("skipped: no typescript-language-server at %s (scripts/bootstrap installs it)\n",
                server);
    return vy::bench::kSkipped;
  }
  // The state path is watched with 20 µs sleeps; at the default timer slack (50 µs) each sleep
  // would end late and charge the path for the watching.
  (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double warm = median(setup().warm_ms);
  const double frame = median(setup().frame_ms);
  std::printf("cold first hover (start, handshake, didOpen, hover): %.1f ms\n", setup().cold_ms);
  std::printf(
      "ratio warm hover: %.2fx (request_hover to ui_revision %.2f ms median, hover frame "
      "round trip %.2f ms median, of %zu; goal <= 1.2x)\n",
      frame > 0 ? warm / frame : 0.0, warm, frame, setup().frame_ms.size());
  return 0;
}
