// A map-like board: 960 connectors (elbows of three absolutely placed rectangles) and 180 cards
// (bordered, rounded, two text lines), at the opacities the map uses (connectors 0.72 or 0.18,
// cards 1, 0.72 or 0.26) against the same board at opacity 1. Opacity is folded into colours, so
// no layers. Both render every frame (the map redraws while panned). Goal: ratio ≤ 1.3.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"

using namespace vy::ui;

namespace {

// Times one board in two windows of the same app, one with faded opacities and one with every
// opacity at 1. Both windows compute the same elements and positions from the loop indices, so
// opacity is the only difference between them. Each timed step calls draw() and then render(), and
// after the loop the last faded scene is searched for opacity layers.
constexpr int kCards = 180, kConnectors = 960, kColumns = 12;
// The last column spans x 1310 to 1414 and the last of the 15 rows starts at y 824, so the cards
// start inside the 1440 × 900 window. Cards set no height of their own; kCardH only places the
// connector ends.
constexpr float kCardW = 104, kCardH = 44, kStepX = 118, kStepY = 58;

struct Board {
  bool faded;
  AnyElement render(Window&, Context<Board>&) {
    auto canvas = div().size_full().relative();
    auto pos = [](int card) {
      return Point{12 + kStepX * static_cast<float>(card % kColumns),
                   12 + kStepY * static_cast<float>(card / kColumns)};
    };
    for (int e = 0; e < kConnectors; ++e) {
      // Both ends depend on e modulo 180, so connectors 180 apart coincide, with the same stroke,
      // colour and opacity. No card joins itself: 6e + 13 is odd, never a multiple of 180.
      int from = e % kCards, to = (e * 7 + 13) % kCards;
      Point a = pos(from), b = pos(to);
      float x0 = a.x + kCardW, y0 = a.y + kCardH / 2, x1 = b.x, y1 = b.y + kCardH / 2;
      float mid = (x0 + x1) / 2, stroke = e % 4 == 0 ? 2.f : 1.f;
      float opacity = !faded ? 1.f : e % 4 == 0 ? 0.72f : 0.18f;
      Rgba colour = e % 3 == 0 ? rgb(0x4f8cff) : e % 3 == 1 ? rgb(0x3fb950) : rgb(0xd29922);
      auto piece = [&](float x, float y, float w, float h) {
        canvas.child(div()
                         .absolute()
                         .left(px(x))
                         .top(px(y))
                         .w(px(std::max(w, stroke)))
                         .h(px(std::max(h, stroke)))
                         .bg(colour)
                         .opacity(opacity));
      };
      // For e = 0 the elbow runs from (116, 34) to (130, 92) with mid = 123. A target may lie to
      // the left, hence the smaller coordinate and the absolute length.
      piece(std::min(x0, mid), y0, std::abs(mid - x0), stroke);
      // Cards in one row, such as 28 and 29 for e = 28, give height 0 here, which piece raises to
      // the stroke.
      piece(mid, std::min(y0, y1), stroke, std::abs(y1 - y0));
      piece(std::min(mid, x1), y1, std::abs(x1 - mid), stroke);
    }
    for (int c = 0; c < kCards; ++c) {
      Point p = pos(c);
      float opacity = !faded ? 1.f : c % 3 == 0 ? 1.f : c % 3 == 1 ? 0.72f : 0.26f;
      canvas.child(
          div()
              .absolute()
              .left(px(p.x))
              .top(px(p.y))
              .w(px(kCardW))
              .flex_col()
              .p_y(px(8))
              .p_x(px(12))
              .rounded(8)
              .border(1)
              .border_color(rgb(0x4f8cff))
              .bg(rgb(0x22252a))
              .cursor_pointer()
              .opacity(opacity)
              .on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, Window&, App&) {})
              .child(div()
                         .text_size(px(11))
                         .font_weight(600)
                         .text_color(rgb(0xe6e6e6))
                         .child("node_" + std::to_string(c)))
              .child(
                  div().p_t(px(4)).text_size(px(10)).text_color(rgb(0x9da5b4)).child("Function")));
    }
    return div()
        .size_full()
        .bg(rgb(0x16181c))
        .child(div()
                   .id("arch-map-board-scroll")
                   .relative()
                   .flex_1()
                   .overflow_hidden()
                   .rounded(8)
                   .border(1)
                   .border_color(rgb(0x2d3139))
                   .child(std::move(canvas)));
  }
};

void BM_MapOpacitiesVsOpaque(benchmark::State& state) {
  TestApp t;
  auto faded = t.app().new_entity<Board>([](Context<Board>&) { return Board{true}; });
  auto opaque = t.app().new_entity<Board>([](Context<Board>&) { return Board{false}; });
  TestWindow wf(t, {1440, 900}, faded), wo(t, {1440, 900}, opaque);
  vy::bench::time_pair(
      state, "faded",
      [&] {
        wf.draw();
        wf.render();
      },
      "opaque",
      [&] {
        wo.draw();
        wo.render();
      });
  // Zero means that no opacity in the faded scene became a layer. The count is reported, not
  // checked.
  int layers = 0;
  for (const auto& p : wf.window().scene().primitives)
    layers += std::holds_alternative<PushOpacityPrim>(p);
  state.counters["layers"] = layers;
}

}  // namespace

BENCHMARK(BM_MapOpacitiesVsOpaque)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
