// Keystroke to painted frame in the headless window at 1440 × 900:
//   - a focused code input holding 10,000 lines against a one-row one (goal: ratio ≤ 1.5);
//   - a text input holding 2,000 characters that wrap, against an empty one;
//   - a text input holding 10,000, 100,000 and 1,000,000 characters (the settings' system
//     instruction), against one of 1,000 (goal: ratio <= 1.5 for the mean, the median and the
//     longest keystroke);
//   - the same with an input method that asks for the caret's rectangle after every frame (as one
//     that follows the caret does), against 1,000 characters asked the same (same goal);
//   - pasting those texts into an empty input, and opening an input with one stored (its text set,
//     then the first frames), against 1,000 characters: both wrap and shape the whole text once,
//     so they grow with it (no goal; printed to watch).
// The one-row code input holds the row the large one types into, with its caret at the same
// column, so both shape and paint the same edited row and differ only by the file around it (an
// empty one would shape and paint one character where the large one redoes a whole row).
// (The diff view while typing: bench/diff_view_typing.)
// A keystroke is one typed character and its backspace, each followed by a painted frame, so the
// inputs hold the same text in every iteration.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/components/code_input/code_input.h"
#include "app/components/code_input/code_input_keys.h"
#include "app/components/text_input/text_input.h"
#include "app/components/text_input/text_input_keys.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"
#include "ui_paint/bench_pair.h"

using namespace vy;
using namespace vy::ui;

namespace {

constexpr Size kWindow{1440, 900};

// The documents' sizes: those of the goals, or tiny ones in a smoke run.
const int kCodeLines = vy::bench::sized(10'000, 200);
const std::size_t kProseBytes = vy::bench::sized<std::size_t>(2'000, 200);

// The pairs' per-iteration times in milliseconds, for the closing lines.
struct PairTimes {
  double ours = 0;
  double theirs = 0;
};
PairTimes g_code_input;
PairTimes g_text_input;

template <class Ours, class Theirs>
void time_pair(benchmark::State& state, PairTimes& times, const std::string& ours_name, Ours ours,
               const std::string& theirs_name, Theirs theirs) {
  vy::bench::time_pair(state, ours_name, ours, theirs_name, theirs);
  times = {state.counters[ours_name + "_ms"], state.counters[theirs_name + "_ms"]};
}

// A source-like line of up to 40 bytes.
std::string code_line(int i) {
  std::string line = "    let value_" + std::to_string(i) + " = compute(" + std::to_string(i * 7);
  line += i % 3 == 0 ? ", flag);" : ");";
  return line.substr(0, 40);
}

std::string code_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += code_line(i) + "\n";
  return text;
}

// The editor's arrangement: the input inside a scroll container filling the window.
struct Host {
  AnyView input;
  float input_width = 0;  // 0: the window's width
  AnyElement render(Window&, Context<Host>&) {
    Div holder = div().flex_col().when(input_width > 0, [this](Div& d) { d.w(px(input_width)); });
    return div()
        .id("host")
        .size_full()
        .flex_col()
        .overflow_y_scroll()
        .bg(rgb(0x121417))
        .text_color(rgb(0xE6EAF2))
        .font_family("Menlo")
        .child(std::move(holder).child(AnyElement(ViewElement(input))));
  }
};

// One window around one input, focused, with its text set and the caret placed. With
// `input_method`, the caret's rectangle is asked for after each frame, the first time on opening.
template <class Input>
struct Typing {
  explicit Typing(TestApp& t, std::string text, std::size_t caret, float width = 0,
                  bool input_method = false)
      : asks_caret(input_method) {
    window = std::make_unique<TestWindow>(t, kWindow, [&](Window& w, App& app) {
      input = Input::create(w, app, "");
      auto host = app.new_entity<Host>([&](Context<Host>&) { return Host{AnyView(input), width}; });
      return AnyView(host);
    });
    App& app = t.app();
    input.update(app, [&](Input& in, Context<Input>& cx) { in.set_text(std::move(text), cx); });
    window->window().focus(input.read(app).focus_handle());
    window->render();
    window->window().input_handler()->replace_text_in_range(Utf16Range{caret, caret}, "");
    frame();
  }
  void keystroke() {
    window->type("x");
    frame();
    window->key("backspace");
    frame();
  }
  void frame() {
    window->render();
    if (asks_caret) (void)window->ime_cursor_rectangle();
  }
  bool asks_caret = false;
  Entity<Input> input;
  std::unique_ptr<TestWindow> window;
};

// The row holding `caret` in `text`, and the caret's column in it.
std::pair<std::string, std::size_t> row_at(const std::string& text, std::size_t caret) {
  const std::size_t start = text.rfind('\n', caret == 0 ? 0 : caret - 1);
  const std::size_t row_start = start == std::string::npos || caret == 0 ? 0 : start + 1;
  const std::size_t end = text.find('\n', caret);
  return {text.substr(row_start, end - row_start), caret - row_start};
}

void BM_CodeInputTyping10000LinesVsOneRow(benchmark::State& state) {
  TestApp t;
  (void)app::bind_code_input_keys(t.app());
  const std::string text = code_text(kCodeLines);
  const std::size_t caret = 20 * 30;
  auto [row, column] = row_at(text, caret);
  Typing<app::CodeInput> big(t, text, caret);
  Typing<app::CodeInput> one_row(t, std::move(row), column);
  time_pair(
      state, g_code_input, "lines_10000", [&] { big.keystroke(); }, "one_row",
      [&] { one_row.keystroke(); });
}

std::string prose(std::size_t length) {
  static const char* words[] = {"editor", "wraps", "a", "long", "message", "at", "its", "width"};
  std::string text;
  for (std::size_t i = 0; text.size() < length; ++i) {
    text += words[i % 8];
    text += ' ';
  }
  text.resize(length);
  return text;
}

void BM_TextInputTyping2000WrappingCharsVsEmpty(benchmark::State& state) {
  TestApp t;
  (void)app::bind_text_input_keys(t.app());
  Typing<app::TextInput> big(t, prose(kProseBytes), kProseBytes, 600);
  Typing<app::TextInput> empty(t, "", 0, 600);
  time_pair(
      state, g_text_input, "chars_2000", [&] { big.keystroke(); }, "empty",
      [&] { empty.keystroke(); });
  state.counters["display_lines"] =
      static_cast<double>(big.input.read(t.app()).line_starts().size());
}

// Times of single runs: their mean, median and longest, in milliseconds.
struct RunTimes {
  double mean = 0;
  double median = 0;
  double longest = 0;
};

RunTimes summary(std::vector<double> samples) {
  RunTimes out;
  if (samples.empty()) return out;
  std::sort(samples.begin(), samples.end());
  for (const double ms : samples) out.mean += ms;
  out.mean /= static_cast<double>(samples.size());
  out.median = samples[samples.size() / 2];
  out.longest = samples.back();
  return out;
}

struct LongPair {
  RunTimes ours;    // the long text
  RunTimes theirs;  // 1,000 characters
};

// Times `ours` and `theirs` one after the other in each iteration, each run on its own, then runs
// `reset` untimed, and leaves their summaries in `times` and in the counters.
template <class Ours, class Theirs, class Reset = void (*)()>
void time_runs(
    benchmark::State& state, LongPair& times, Ours ours, Theirs theirs, Reset reset = [] {}) {
  using clock = std::chrono::steady_clock;
  std::vector<double> a, b;
  for (auto _ : state) {
    const auto t0 = clock::now();
    ours();
    const auto t1 = clock::now();
    theirs();
    const auto t2 = clock::now();
    a.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    b.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    state.PauseTiming();
    reset();
    state.ResumeTiming();
  }
  times = {summary(std::move(a)), summary(std::move(b))};
  state.counters["long_ms"] = times.ours.mean;
  state.counters["long_median_ms"] = times.ours.median;
  state.counters["long_longest_ms"] = times.ours.longest;
  state.counters["chars_1000_ms"] = times.theirs.mean;
  state.counters["chars_1000_median_ms"] = times.theirs.median;
  state.counters["chars_1000_longest_ms"] = times.theirs.longest;
  if (times.theirs.mean > 0) state.counters["ratio"] = times.ours.mean / times.theirs.mean;
}

// The settings' system instruction: a keystroke at the end of a long text that wraps, against one
// of 1,000 characters (goal: ratio <= 1.5 however long).
std::map<std::size_t, LongPair> g_long_text_input;

std::map<std::size_t, LongPair> g_long_text_input_asked;

void type_long_vs_1000_chars(benchmark::State& state, bool input_method) {
  TestApp t;
  (void)app::bind_text_input_keys(t.app());
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::size_t small = vy::bench::sized<std::size_t>(1'000, 100);
  Typing<app::TextInput> big(t, prose(length), length, 600, input_method);
  Typing<app::TextInput> base(t, prose(small), small, 600, input_method);
  time_runs(
      state, (input_method ? g_long_text_input_asked : g_long_text_input)[length],
      [&] { big.keystroke(); }, [&] { base.keystroke(); });
}

void BM_TextInputTypingLongVs1000Chars(benchmark::State& state) {
  type_long_vs_1000_chars(state, false);
}

void BM_TextInputTypingLongVs1000CharsWithInputMethod(benchmark::State& state) {
  type_long_vs_1000_chars(state, true);
}

// The same texts pasted into an empty input (ctrl-v, to the painted frame; emptying it again is
// not timed), and an input opened with one stored.
std::map<std::size_t, LongPair> g_long_paste;
std::map<std::size_t, LongPair> g_long_open;

void BM_TextInputPasteLongVs1000Chars(benchmark::State& state) {
  TestApp t;
  (void)app::bind_text_input_keys(t.app());
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::size_t small = vy::bench::sized<std::size_t>(1'000, 100);
  const std::string long_text = prose(length);
  const std::string short_text = prose(small);
  Typing<app::TextInput> big(t, "", 0, 600);
  Typing<app::TextInput> base(t, "", 0, 600);
  auto paste = [&](Typing<app::TextInput>& into, const std::string& text) {
    t.app().clipboard().write_text(text);
    into.window->key("ctrl-v");
    into.window->render();
  };
  auto empty = [&](Typing<app::TextInput>& input) {
    input.input.update(t.app(),
                       [](app::TextInput& in, Context<app::TextInput>& cx) { in.clear(cx); });
    input.window->render();
  };
  time_runs(
      state, g_long_paste[length], [&] { paste(big, long_text); }, [&] { paste(base, short_text); },
      [&] {
        empty(big);
        empty(base);
      });
}

void BM_TextInputOpenLongVs1000Chars(benchmark::State& state) {
  TestApp t;
  (void)app::bind_text_input_keys(t.app());
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::size_t small = vy::bench::sized<std::size_t>(1'000, 100);
  const std::string long_text = prose(length);
  const std::string short_text = prose(small);
  time_runs(
      state, g_long_open[length], [&] { Typing<app::TextInput> big(t, long_text, length, 600); },
      [&] { Typing<app::TextInput> base(t, short_text, small, 600); });
}

void print_long(const char* what, const std::map<std::size_t, LongPair>& pairs, bool goal) {
  for (const auto& [length, times] : pairs) {
    if (times.theirs.mean <= 0 || times.theirs.median <= 0 || times.theirs.longest <= 0) continue;
    const double mean = times.ours.mean / times.theirs.mean;
    const double median = times.ours.median / times.theirs.median;
    const double longest = times.ours.longest / times.theirs.longest;
    std::printf(
        "text input %s, %zu characters / 1,000: mean %.3f / %.3f ms: %.2f, median %.3f / %.3f "
        "ms: %.2f, longest %.3f / %.3f ms: %.2f",
        what, length, times.ours.mean, times.theirs.mean, mean, times.ours.median,
        times.theirs.median, median, times.ours.longest, times.theirs.longest, longest);
    if (goal) {
      const bool ok = mean <= 1.5 && median <= 1.5 && longest <= 1.5;
      std::printf(" (goal <= 1.5) %s", ok ? "ok" : "MISSED");
    }
    std::printf("\n");
  }
}

void long_text_sizes(benchmark::internal::Benchmark* b) {
  for (const std::size_t length :
       {vy::bench::sized<std::size_t>(10'000, 300), vy::bench::sized<std::size_t>(100'000, 400),
        vy::bench::sized<std::size_t>(1'000'000, 500)}) {
    b->Arg(static_cast<std::int64_t>(length));
  }
}

}  // namespace

BENCHMARK(BM_TextInputTypingLongVs1000Chars)
    ->Apply(long_text_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_TextInputTypingLongVs1000CharsWithInputMethod)
    ->Apply(long_text_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_TextInputPasteLongVs1000Chars)
    ->Apply(long_text_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_TextInputOpenLongVs1000Chars)
    ->Apply(long_text_sizes)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_CodeInputTyping10000LinesVsOneRow)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_TextInputTyping2000WrappingCharsVsEmpty)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // A keystroke here is a character and its backspace, each to a painted frame.
  if (g_code_input.theirs > 0) {
    const double ratio = g_code_input.ours / g_code_input.theirs;
    std::printf(
        "code input keystroke to painted frame, %d lines / one row (%.3f ms / %.3f ms): %.2f "
        "(goal <= 1.5) %s\n",
        kCodeLines, g_code_input.ours, g_code_input.theirs, ratio, ratio <= 1.5 ? "ok" : "MISSED");
  }
  if (g_text_input.theirs > 0) {
    std::printf(
        "text input keystroke to painted frame, %zu wrapping characters / empty (%.3f ms / %.3f "
        "ms): %.2f\n",
        kProseBytes, g_text_input.ours, g_text_input.theirs,
        g_text_input.ours / g_text_input.theirs);
  }
  // A keystroke here is a character and its backspace, each to a painted frame.
  print_long("keystroke to painted frame", g_long_text_input, true);
  print_long("keystroke to painted frame, the caret asked for after each", g_long_text_input_asked,
             true);
  print_long("paste to painted frame", g_long_paste, false);
  print_long("opened with the text stored, to its first frames", g_long_open, false);
  benchmark::Shutdown();
  return 0;
}
