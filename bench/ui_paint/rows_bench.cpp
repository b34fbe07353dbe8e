// A scroll view of 50,000 editor-shaped rows (a gutter cell and a line of 3 to 5 coloured runs) in
// a uniform_list, against the same view with 100 rows: only the rows in view are built, so a frame
// costs the same. Both render every frame. Goal: ratio ≤ 1.5.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"

using namespace vy::ui;

namespace {

// Compares frames of a long and a short list drawn by the same view type. Editor hands its row
// count and a row builder to uniform_list, which calls the builder with the range of rows it
// needs, and code_line makes the text of each row from its index alone. The long list is scrolled
// to its middle and drawn once before the timing starts.
constexpr Rgba kRunColours[] = {rgb(0xcc7832), rgb(0xa9b7c6), rgb(0x6a8759), rgb(0x9876aa),
                                rgb(0x808080)};

// Line i: 3 to 5 runs such as `let value_12 = compute(12, "text");`.
AnyElement code_line(std::size_t i) {
  std::string n = std::to_string(i);
  std::vector<std::string> parts = {"let ", "value_" + n, " = compute(" + n + ")"};
  if (i % 3 >= 1) parts.push_back(" + \"text " + n + "\"");
  if (i % 3 == 2) parts.push_back("; // note");
  std::string line;
  for (const auto& p : parts) line += p;
  TextElement t = text(line);
  std::size_t at = 0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    t.highlight(at, at + parts[k].size(), {.color = kRunColours[k]});
    at += parts[k].size();
  }
  return t;
}

struct Editor {
  std::size_t rows;
  ScrollHandle scroll;
  AnyElement render(Window&, Context<Editor>& cx) {
    return div()
        .size_full()
        .flex_col()
        .bg(rgb(0x1e1f22))
        .font_family("Menlo")
        .text_size(px(13))
        .child(uniform_list(
                   "code", rows,
                   cx.processor<std::size_t, std::size_t>(
                       [](Editor&, std::size_t begin, std::size_t end, Window&, Context<Editor>&) {
                         std::vector<AnyElement> out;
                         for (std::size_t i = begin; i < end; ++i) {
                           // The height must stay equal to the list's row_height of 18, which
                           // stands for every row, built or not.
                           out.push_back(div()
                                             .h(px(18))
                                             .flex()
                                             .items_center()
                                             .no_wrap()
                                             .child(div()
                                                        .w(px(56))
                                                        .flex_shrink_0()
                                                        .p_r(px(8))
                                                        .flex()
                                                        .justify_end()
                                                        .text_color(rgb(0x606366))
                                                        .child(std::to_string(i + 1)))
                                             .child(code_line(i)));
                         }
                         return out;
                       }),
                   {.row_height = 18})
                   .track_scroll(scroll)
                   .overflow_x_scroll()
                   .flex_1()
                   .min_h(px(0)));
  }
};

void BM_FiftyThousandRowsVsHundred(benchmark::State& state) {
  TestApp t;
  auto big = t.app().new_entity<Editor>([](Context<Editor>&) { return Editor{50000, {}}; });
  // 100 rows of 18 px make 1,800 px, more than the 900 px window, so the short list fills its view
  // too and both sides build a similar number of rows.
  auto small = t.app().new_entity<Editor>([](Context<Editor>&) { return Editor{100, {}}; });
  TestWindow wb(t, {1440, 900}, big), ws(t, {1440, 900}, small);
  big.read(t.app()).scroll.scroll_to_item(25000, ScrollStrategy::Top);  // the middle of the file
  // This untimed frame follows the scroll request, so the jump to row 25,000 is not left for the
  // first timed frame.
  wb.draw();
  vy::bench::time_pair(
      state, "rows_50000",
      [&] {
        wb.draw();
        wb.render();
      },
      "rows_100",
      [&] {
        ws.draw();
        ws.render();
      });
}

}  // namespace

BENCHMARK(BM_FiftyThousandRowsVsHundred)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
