// Typing in a file of one long line in the whole workspace window at 1440 × 900: keys typed one by
// one at the end and at the start of one-line files of 200 KB, 1 MB and 3 MB (minified code), each
// followed by a painted frame, against the same in a 100-line file. Each key goes through the
// editor's code input and into the state's open document, and makes the Local changes panel show
// the file's diff; the same for the longest line of a real minified bundle (pyright's, pinned). The
// goal is that a key costs what is shown, not what the line's length does: median and longest key
// of each long line over those of the small file <= 1.5, and the peak memory growth over the keys
// at the end of a line of 1 MB or more <= 3 x the file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/assets/embedded_asset_source.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/text_input/text_input_keys.h"
#include "bench_smoke.h"
#include "typescript_source.h"
#include "typing_memory.h"
#include "workspace_window.h"

using namespace vy;
using namespace vy::ui;

namespace {

using Clock = std::chrono::steady_clock;
constexpr Size kWindow{1440, 900};

const int kKeys = vy::bench::sized(12, 2);

struct Keys {
  double median_ms = 0;
  double longest_ms = 0;
};
std::string g_error;

// Minified code: one line of `bytes` bytes without a line break.
std::string one_line_source(std::size_t bytes) {
  static constexpr std::string_view kPiece =
      "function e(t,n){var r=t.length,o=[];for(var i=0;i<r;i++)o.push(n(t[i],i));return o}"
      "var a={name:\"x\",size:42,list:[1,2,3]};";
  std::string out;
  out.reserve(bytes);
  while (out.size() < bytes)
    out.append(kPiece.substr(0, std::min(kPiece.size(), bytes - out.size())));
  return out;
}

// The longest line of a real minified bundle: pyright's, pinned by third_party/lsp-servers'
// package-lock.json and installed by scripts/bootstrap (1.47 MB). Empty when it is not installed.
std::string bundle_line(std::size_t most) {
  std::ifstream in(std::string(VY_SOURCE_DIR) +
                   "/build/lsp-servers/node_modules/pyright/dist/pyright-internal.js");
  std::string longest;
  for (std::string line; std::getline(in, line);) {
    if (line.size() > longest.size()) longest = std::move(line);
  }
  if (longest.size() > most) longest.resize(most);
  return longest;
}

// The whole window with one file of a workspace open in the editor.
struct TypingWindow : vy::bench::WorkspaceWindow {
  TypingWindow(TestApp& t, std::string name, const std::string& text)
      : WorkspaceWindow(t, "/tmp/vy-bench-long-line-typing-XXXXXX", name + ".js", text, kWindow) {
    const std::size_t last_break = text.rfind('\n', text.size() - 1);
    last_line = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    last_column = static_cast<std::uint32_t>(
        last_break == std::string::npos ? text.size() : text.size() - last_break - 1);
  }
  // The caret at the end of the last line (or at the start of the first), the editor focused.
  void start_typing(bool at_end) {
    window->click(window->find_by_id("editor-input-holder")->bounds.origin + Point{40, 10});
    *state->editor_cursor.write() =
        at_end ? app::EditorCursor{path, last_line, last_column} : app::EditorCursor{path, 0, 0};
    frame();
    frame();
  }

  // The Local changes panel has no diff left to make.
  void settle() {
    (void)test.run_until([&] { return !view.read(test.app()).diff.read(test.app()).computing(); },
                         std::chrono::minutes(1));
  }

  std::uint32_t last_line = 0;
  std::uint32_t last_column = 0;
};

Keys summary(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

Keys type_into(TestApp& t, const std::string& name, const std::string& text, bool at_end) {
  const auto start = Clock::now();
  TypingWindow window(t, name, text);
  const double open_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  window.start_typing(at_end);
  const Keys keys = summary(window.timed_keys(kKeys));
  if (!window.window->find_by_id("diff-view")) g_error = "the Local changes panel is not shown";
  std::printf("%-10s %-5s first frame %.1f ms, key median %.2f ms, longest %.2f ms\n", name.c_str(),
              at_end ? "end" : "start", open_ms, keys.median_ms, keys.longest_ms);
  // Memory at the end of each long line (the window's caches take a few megabytes whatever the
  // file, so the goal is judged from 1 MB up).
  if (at_end && text.find('\n') == std::string::npos) {
    const double growth =
        vy::bench::typing_peak_growth_mb(t, *window.window, kKeys, [&] { window.settle(); });
    const double file_mb = static_cast<double>(text.size()) / 1e6;
    std::printf("peak memory growth typing %d keys at the end of %s: %.1f MB", kKeys, name.c_str(),
                growth);
    if (file_mb >= 1) {
      std::printf(" (goal <= 3 x the file, %.1f MB) %s", 3 * file_mb,
                  growth <= 3 * file_mb ? "ok" : "MISSED");
    }
    std::printf("\n");
  }
  return keys;
}

void BM_TypingInOneLongLineVs100Lines(benchmark::State& state) {
  TestApp t;
  t.app().set_asset_source(app::make_embedded_asset_source());
  (void)app::bind_code_input_keys(t.app());
  (void)app::bind_text_input_keys(t.app());
  const std::string small = vy::bench::typescript_source(100);
  const std::vector<std::pair<std::string, std::size_t>> lines = {
      {"200KB", 200'000},
      {"1MB", vy::bench::sized<std::size_t>(1'000'000, 300'000)},
      {"3MB", vy::bench::sized<std::size_t>(3'000'000, 400'000)}};
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [name, bytes] : lines) texts.emplace_back(name, one_line_source(bytes));
  if (std::string bundle = bundle_line(vy::bench::sized<std::size_t>(1'500'000, 300'000));
      !bundle.empty()) {
    texts.emplace_back("bundle", std::move(bundle));
  } else {
    std::printf("the pinned bundle is not installed (scripts/bootstrap installs it): skipped\n");
  }
  for (auto _ : state) {
    for (const bool at_end : {true, false}) {
      const Keys base = type_into(t, "100lines", small, at_end);
      for (const auto& [name, text] : texts) {
        const Keys keys = type_into(t, name, text, at_end);
        const double median = keys.median_ms / base.median_ms;
        const double longest = keys.longest_ms / base.longest_ms;
        std::printf("ratio %s / 100 lines at the %s: median %.2f, longest %.2f (goal <= 1.5) %s\n",
                    name.c_str(), at_end ? "end" : "start", median, longest,
                    median <= 1.5 && longest <= 1.5 ? "ok" : "MISSED");
        state.counters[name + (at_end ? "_end" : "_start") + "_median_ratio"] = median;
      }
    }
  }
}

}  // namespace

BENCHMARK(BM_TypingInOneLongLineVs100Lines)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_error.empty()) std::printf("error: %s\n", g_error.c_str());
  return g_error.empty() ? 0 : 1;
}
