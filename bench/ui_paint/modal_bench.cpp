// A window with a modal dialog (backdrop, a 980 × 620 card with a header, 14 rows and a footer)
// whose card casts the dialogs' two drop shadows, against the same modal without shadows: the
// shadows are blurred once and kept. Both render every frame. Goal: ratio ≤ 1.2.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"

using namespace vy::ui;

namespace {

// Times the same modal window twice, once with shadows on its card and once without. The flag is
// fixed when each entity is made, and render() reads it at a single branch, so background,
// backdrop, card and rows are otherwise equal. Each side has its own window on a shared app, and
// every timed frame is a draw() followed by a render().
struct Dialog {
  bool shadows;
  AnyElement render(Window&, Context<Dialog>&) {
    auto background = div().size_full().flex().bg(rgb(0x16181c)).text_color(rgb(0xe6e6e6));
    for (int c = 0; c < 4; ++c) {
      auto column = div().flex_1().flex_col().gap(px(4)).p(px(8));
      for (int r = 0; r < 30; ++r)
        column.child(
            div().h(px(22)).bg(rgb(0x22252a)).p_x(px(6)).child("entry " + std::to_string(r)));
      background.child(std::move(column));
    }
    auto card = div()
                    .w(px(980))
                    .h(px(620))
                    .flex_col()
                    .rounded(12)
                    .border(1)
                    .border_color(rgb(0x2d3139))
                    .bg(rgb(0x1e2126))
                    .text_color(rgb(0xe6e6e6));
    // shadow() is called on the moved card and its result is stored back, so the header, body and
    // footer below are added to the same variable in both cases. An element added inside this
    // branch would be timed as part of the shadows.
    if (shadows) {
      card = std::move(card).shadow({BoxShadow{rgba(0x0000001a), {0, 10}, 15, -3},
                                     BoxShadow{rgba(0x0000001a), {0, 4}, 6, -4},
                                     BoxShadow{rgba(0x00000040), {0, 25}, 50, -12}});
    }
    card.child(div()
                   .h(px(56))
                   .p_x(px(20))
                   .flex()
                   .items_center()
                   .border_b(1)
                   .border_color(rgb(0x2d3139))
                   .text_size(px(16))
                   .font_weight(600)
                   .child("Settings"));
    auto body = div().flex_1().flex_col().gap(px(6)).p(px(20));
    for (int r = 0; r < 14; ++r) {
      body.child(div()
                     .h(px(28))
                     .flex()
                     .items_center()
                     .gap(px(12))
                     .child(div().w(px(220)).child("Option " + std::to_string(r)))
                     .child(div()
                                .flex_1()
                                .h(px(24))
                                .rounded(6)
                                .border(1)
                                .border_color(rgb(0x3a3f47))
                                .bg(rgb(0x16181c))));
    }
    card.child(std::move(body));
    card.child(div().h(px(56)).p_x(px(20)).flex().items_center().justify_end().gap(px(8)).child(
        div().p_x(px(14)).p_y(px(6)).rounded(6).bg(rgb(0x2f6feb)).child("Save")));
    // The dialog is a child of the background, so both belong to one view, and each draw() builds
    // the 120 entries behind it again on both sides.
    return std::move(background).child(modal_layer(std::move(card)).backdrop(rgba(0x0f172088)));
  }
};

void BM_ModalShadowsVsNone(benchmark::State& state) {
  // Declared first and so destroyed last, after the entities and windows made from it.
  TestApp t;
  auto with = t.app().new_entity<Dialog>([](Context<Dialog>&) { return Dialog{true}; });
  auto without = t.app().new_entity<Dialog>([](Context<Dialog>&) { return Dialog{false}; });
  TestWindow ww(t, {1440, 900}, with), wn(t, {1440, 900}, without);
  // The shadowed side goes first because time_pair divides the first time by the second: 6 ms
  // against 5 ms gives a ratio of 1.2.
  vy::bench::time_pair(
      state, "shadows",
      [&] {
        ww.draw();
        ww.render();
      },
      "none",
      [&] {
        wn.draw();
        wn.render();
      });
}

}  // namespace

BENCHMARK(BM_ModalShadowsVsNone)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
