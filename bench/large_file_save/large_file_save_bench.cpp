// Saving a large file in the whole workspace window at 1440 × 900: one key typed at the start of a
// 200 MB file, then Ctrl+S, and the window's frames drawn one after another until the status line
// says the file is saved; the same for a 100-line file. The write runs on a worker, so the window
// keeps drawing while it lasts: the goal is that the longest frame gap from the key to "Saved"
// over the small file's is <= 1.5, and that the program's peak memory grows by less than the
// file's size while it saves.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/text_input/text_input_keys.h"
#include "bench_smoke.h"
#include "core/support/disk_stamp.h"
#include "resident_memory.h"
#include "typescript_source.h"
#include "workspace_window.h"

using namespace vy;
using namespace vy::ui;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr Size kWindow{1440, 900};
// At least this many frames are timed on each side, so a save that ends in its first frame is
// measured over as many frames as the user would see.
constexpr int kMinFrames = 10;
constexpr auto kSaveLimit = std::chrono::seconds(120);

const std::size_t kBigBytes = vy::bench::sized<std::size_t>(200u << 20, 100u << 10);
const int kSmallLines = 100;

struct Save {
  double longest_gap_ms = 0;
  double seconds = 0;
  double peak_growth_mb = 0;
  std::size_t bytes = 0;
};
Save g_big;
Save g_small;
std::string g_error;

// One line of code repeated to at least `bytes`.
std::string text_of_at_least(std::size_t bytes) {
  const std::string line =
      "export const value_1 = compute(7, \"label_1\"); // a line of the large file's text\n";
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  return text;
}

struct SaveWindow : vy::bench::WorkspaceWindow {
  SaveWindow(TestApp& t, std::string name, std::string text)
      : WorkspaceWindow(t, "/tmp/vy-bench-large-file-save-XXXXXX", name + ".txt", std::move(text),
                        kWindow) {
    // A file last written an hour ago and opened as the program opens it, with its stamp, so the
    // save trusts the stamp as it does for a file the user has had for a while.
    const fs::path file = root / path;
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    auto stamp = read_disk_stamp(file);
    if (stamp && *stamp) state->open_documents.write()->front().disk = **stamp;
  }

  // One key at the start of the file, then Ctrl+S and frames until the status says it is saved.
  Save save() {
    window->click(window->find_by_id("editor-input-holder")->bounds.origin + Point{40, 10});
    *state->editor_cursor.write() = app::EditorCursor{path, 0, 0};
    frame();
    window->type("x");
    // What the key started (the Local changes panel's diff of the edited text) ends first.
    const auto typed = Clock::now();
    do {
      test.run_pending();
      frame();
    } while (view.read(test.app()).diff.read(test.app()).computing() &&
             Clock::now() - typed < kSaveLimit);
    Save result;
    result.bytes = state->open_documents.read()->front().text.size();
    if (!vy::bench::reset_resident_peak()) g_error = "the peak memory cannot be reset";
    const std::size_t before = vy::bench::resident_bytes("VmRSS:");
    const auto began = Clock::now();
    auto frame_start = began;
    window->key("ctrl-s");
    const std::string saved = "Saved " + path;
    for (int frames = 0;; ++frames) {
      window->draw();
      window->render();
      const auto now = Clock::now();
      result.longest_gap_ms =
          std::max(result.longest_gap_ms,
                   std::chrono::duration<double, std::milli>(now - frame_start).count());
      frame_start = now;
      if (frames >= kMinFrames && *state->status_text.read() == saved) break;
      if (now - began > kSaveLimit) {
        g_error = "the save did not end: " + *state->status_text.read();
        break;
      }
      test.run_pending();
    }
    result.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    result.peak_growth_mb = vy::bench::peak_growth_mb(before);
    return result;
  }
};

void BM_CtrlSOf200MBVs100Lines(benchmark::State& state) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  (void)app::bind_code_input_keys(t.app());
  (void)app::bind_text_input_keys(t.app());
  for (auto _ : state) {
    {
      SaveWindow small(t, "small", vy::bench::typescript_source(kSmallLines));
      g_small = small.save();
    }
    {
      SaveWindow big(t, "big", text_of_at_least(kBigBytes));
      g_big = big.save();
    }
    if (!g_error.empty()) {
      state.SkipWithError(g_error.c_str());
      return;
    }
  }
  state.counters["big_longest_gap_ms"] = g_big.longest_gap_ms;
  state.counters["small_longest_gap_ms"] = g_small.longest_gap_ms;
  state.counters["big_save_s"] = g_big.seconds;
  state.counters["big_peak_growth_mb"] = g_big.peak_growth_mb;
}

}  // namespace

BENCHMARK(BM_CtrlSOf200MBVs100Lines)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_small.longest_gap_ms > 0) {
    const double ratio = g_big.longest_gap_ms / g_small.longest_gap_ms;
    const double file_mb = static_cast<double>(g_big.bytes) / (1024.0 * 1024.0);
    std::printf(
        "ratio longest frame gap from ctrl-s to saved, %.1f MB / 100 lines: %.2f (%.3f ms / %.3f "
        "ms) (goal <= 1.5) %s\n",
        file_mb, ratio, g_big.longest_gap_ms, g_small.longest_gap_ms,
        ratio <= 1.5 ? "ok" : "MISSED");
    std::printf("peak memory growth while saving %.1f MB: %.1f MB (goal < the file's size) %s\n",
                file_mb, g_big.peak_growth_mb, g_big.peak_growth_mb < file_mb ? "ok" : "MISSED");
  }
  if (!g_error.empty()) std::printf("error: %s\n", g_error.c_str());
  return g_error.empty() ? 0 : 1;
}
