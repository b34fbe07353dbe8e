// A hover against a warm typescript-language-server: from request_hover (the UI operation) to the
// ui_revision increment of its report, against the hover request's own round trip through the
// client (queued for the writer, framed onto the server's input, its reply read and routed by the
// reader). The two run in turn within each iteration, with the request job called inline as a third
// figure and the same job spawned and stamped as a fourth, to split the time. Medians of 50; goal:
// ratio <= 1.2. The cold first hover (server start, handshake, didOpen, hover) is reported without
// a goal.
//
// The server comes from OSTREL_LSP_TYPESCRIPT_PROGRAM, else the tool folder scripts/bootstrap
// fills (build/lsp-servers). Without it the program says so and exits with 77 (skipped).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/lsp_paths.h"
#include "app/state/lsp_requests.h"
#include "app/state/lsp_session.h"
#include "bench_smoke.h"
#include "typescript_server.h"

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
  std::vector<double> job_ms;
  std::vector<double> to_worker_ms;
  std::vector<double> spawned_job_ms;
  std::vector<double> wake_back_ms;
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
    // Blocked on the revision itself, as the baseline blocks on its reply: a poller, however short
    // its sleeps, wakes tens of thousands of times a second on the cores the jobs and the server
    // need, and so charged the path for the watching. Every text the hover's report writes starts
    // with "hover"; the server's start writes its own text and a diagnostics report raises the
    // revision as well, so neither ends the wait.
    for (auto seen = before;; seen = state->ui_revision.load()) {
      state->ui_revision.wait(seen);
      if (state->lsp_status.read()->starts_with("hover")) break;
    }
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

// A hover request straight to the server through the client: the baseline.
double frame_once(const vy::lsp::LspClient& client, const std::string& uri, std::string& error) {
  vy::lsp::Json params = vy::lsp::Json::object();
  params["textDocument"] = {{"uri", uri}};
  params["position"] = {{"line", 1}, {"character", 24}};
  const auto start = Clock::now();
  auto reply = vy::lsp::lsp_request(client, "textDocument/hover", std::move(params));
  const auto end = Clock::now();
  if (!reply) error = reply.error().message();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The request job alone, on the calling thread: where the time goes between the two.
double job_inline_once(std::string& error) {
  const auto start = Clock::now();
  auto done = lsp_hover(setup().state, "b.ts", 1, 24);
  const auto end = Clock::now();
  if (!done) error = done.error().message();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// The hover job spawned on the runtime as request_hover spawns it, stamped where it starts and
// ends: how the time between the UI operation and its report splits into the hop onto a worker,
// the job, and the wake of the waiting thread.
void spawned_once(std::string& error) {
  struct Stamps {
    Clock::time_point started;
    Clock::time_point ended;
    std::string error;
    std::atomic<bool> done{false};
  };
  auto stamps = std::make_shared<Stamps>();
  const auto start = Clock::now();
  (void)setup().runtime->spawn("lsp-hover", [stamps](std::stop_token stop) {
    stamps->started = Clock::now();
    if (auto done = lsp_hover(setup().state, "b.ts", 1, 24, std::move(stop)); !done)
      stamps->error = done.error().message();
    stamps->ended = Clock::now();
    stamps->done.store(true);
    stamps->done.notify_all();
  });
  stamps->done.wait(false);
  const auto end = Clock::now();
  if (!stamps->error.empty()) error = stamps->error;
  const auto ms = [](Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
  };
  setup().to_worker_ms.push_back(ms(stamps->started - start));
  setup().spawned_job_ms.push_back(ms(stamps->ended - stamps->started));
  setup().wake_back_ms.push_back(ms(end - stamps->ended));
}

// The sides in turn within each iteration, their order rotating, so that each meets the server in
// the same state while the others are idle: the server's own JIT warms up, and its background work
// after the first open (diagnostics) dies down, over the first requests it answers, which run
// after run in turn would charge to whichever side goes first.
void BM_WarmHover(benchmark::State& bench) {
  auto client = running_lsp_client(*setup().state, "typescript");
  if (!client) {
    bench.SkipWithError("no typescript session");
    return;
  }
  const auto uri = file_uri(setup().root, "b.ts").value();
  std::string& error = setup().error;
  std::size_t turn = 0;
  for (auto _ : bench) {
    double warm = 0;
    for (std::size_t side = 0; side < 4; ++side) {
      switch ((turn + side) % 4) {
        case 0:
          warm = setup().hover_once();
          setup().warm_ms.push_back(warm);
          break;
        case 1:
          setup().job_ms.push_back(job_inline_once(error));
          break;
        case 2:
          spawned_once(error);
          break;
        default:
          setup().frame_ms.push_back(frame_once(*client, uri, error));
          break;
      }
    }
    ++turn;
    bench.SetIterationTime(warm / 1000.0);
  }
  if (!error.empty()) bench.SkipWithError(error.c_str());
}

BENCHMARK(BM_ColdFirstHover)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmHover)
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
  if (!vy::bench::typescript_server_available()) return vy::bench::kSkipped;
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
  std::printf("hover job inline (no scheduling, no report): %.2f ms median\n",
              median(setup().job_ms));
  std::printf(
      "hover job spawned: onto a worker %.2f ms, job %.2f ms, back to the waiter %.2f ms "
      "(medians)\n",
      median(setup().to_worker_ms), median(setup().spawned_job_ms), median(setup().wake_back_ms));
  return 0;
}
