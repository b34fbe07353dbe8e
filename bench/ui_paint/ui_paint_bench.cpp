// One frame of a 2,000-element view (1,000 bordered boxes, each with a text) at 1440 × 900: our
// render, build, layout, prepaint and scene painting, against QPainter drawing the same boxes and
// texts directly with glyph runs shaped once, as our side reuses shaped text. Goal: ratio ≤ 1.5.
// The same frame when the view did not change (it is not rendered again), and when every label
// changes every frame (each label is shaped once per frame on both sides). Goal: ratio ≤ 1.5.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextLine>
#include <string>
#include <vector>

#include "bench_pair.h"
#include "bench_smoke.h"
#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"

using namespace vy::ui;

namespace {

constexpr int kCols = 20, kRows = 50;
constexpr float kCellW = 70, kCellH = 17, kGapX = 2, kGapY = 1;

// A label as long as the unchanging ones; with a frame number, different in every frame. The
// changing ones are drawn from far more texts than the text system keeps, so a frame finds none
// of them shaped by an earlier frame and both sides shape every label once per frame.
std::string label(int i, int frame) {
  if (frame < 0) return "Item " + std::to_string(i);
  constexpr long long kTexts = 36LL * 36 * 36 * 36;
  long long mixed =
      (static_cast<long long>(i) * 7919 + static_cast<long long>(frame) * 104729) % kTexts;
  std::string digits(4, '0');
  for (int d = 3; d >= 0; --d, mixed /= 36)
    digits[d] = "0123456789abcdefghijklmnopqrstuvwxyz"[mixed % 36];
  return "Item " + digits;
}

struct Grid {
  int frame = -1;  // -1: the labels never change
  AnyElement render(Window&, Context<Grid>&) {
    auto root = div()
                    .size_full()
                    .flex()
                    .flex_wrap()
                    .gap_x(px(kGapX))
                    .gap_y(px(kGapY))
                    .bg(rgb(0x1e1f22))
                    .text_size(px(11))
                    .text_color(rgb(0xdddddd));
    for (int i = 0; i < kCols * kRows; ++i) {
      root.child(div()
                     .w(px(kCellW))
                     .h(px(kCellH))
                     .flex()
                     .items_center()
                     .p_l(px(4))
                     .bg(rgb(0x2b2d31))
                     .border(1)
                     .border_color(rgb(0x3a3c41))
                     .child(label(i, frame)));
    }
    return root;
  }
};

// The font our text system makes for the labels, so both sides draw the same glyphs.
QFont label_font() {
  QFont font;
  font.setFamilies({"DejaVu Sans"});
  font.setPixelSize(11);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QList<QGlyphRun> shape(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(1e6);
  layout.endLayout();
  return layout.glyphRuns();
}

void paint_boxes(QPainter& p) {
  QColor bg(0x2b, 0x2d, 0x31), border(0x3a, 0x3c, 0x41);
  for (int i = 0; i < kCols * kRows; ++i) {
    float x = (i % kCols) * (kCellW + kGapX), y = (i / kCols) * (kCellH + kGapY);
    p.fillRect(QRectF(x, y, kCellW, kCellH), bg);
    p.fillRect(QRectF(x, y, kCellW, 1), border);
    p.fillRect(QRectF(x, y + kCellH - 1, kCellW, 1), border);
    p.fillRect(QRectF(x, y + 1, 1, kCellH - 2), border);
    p.fillRect(QRectF(x + kCellW - 1, y + 1, 1, kCellH - 2), border);
  }
}

// The direct frame: boxes, then each label's glyph runs (shaped by the caller).
template <class Glyphs>
void paint_direct(QImage& image, Glyphs glyphs_of) {
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.fillRect(image.rect(), QColor(0x1e, 0x1f, 0x22));
  paint_boxes(p);
  p.setPen(QColor(0xdd, 0xdd, 0xdd));
  for (int i = 0; i < kCols * kRows; ++i) {
    float x = (i % kCols) * (kCellW + kGapX), y = (i / kCols) * (kCellH + kGapY);
    for (const auto& run : glyphs_of(i)) p.drawGlyphRun(QPointF(x + 5, y + 1.5), run);
  }
}

// The grid in a window, and its labels shaped once for the direct side.
struct GridFrames {
  TestApp t;
  Entity<Grid> grid = t.app().new_entity<Grid>([](Context<Grid>&) { return Grid{}; });
  TestWindow w{t, {1440, 900}, grid};
  QImage direct{1440, 900, QImage::Format_ARGB32_Premultiplied};
  std::vector<QList<QGlyphRun>> shaped;
  GridFrames() {
    QFont font = label_font();
    for (int i = 0; i < kCols * kRows; ++i)
      shaped.push_back(shape(QString::fromStdString(label(i, -1)), font));
  }
  void paint_shaped() {
    paint_direct(direct, [&](int i) -> const QList<QGlyphRun>& { return shaped[i]; });
  }
};

void BM_UiFrameVsDirectQPainter(benchmark::State& state) {
  GridFrames g;
  vy::bench::time_pair(
      state, "frame",
      [&] {
        g.w.draw();  // every view renders again
        g.w.render();
      },
      "direct", [&] { g.paint_shaped(); });
}

// The same view when nothing changed since the last frame: it is not rendered again (per-view
// caching); its elements are prepainted and painted again.
void BM_UnchangedViewVsDirectQPainter(benchmark::State& state) {
  GridFrames g;
  vy::bench::time_pair(
      state, "frame",
      [&] {
        g.w.window().request_redraw();
        g.w.draw_if_needed();
        g.w.render();
      },
      "direct", [&] { g.paint_shaped(); });
}

void BM_ChangingLabelsVsDirectQPainter(benchmark::State& state) {
  TestApp t;
  auto grid = t.app().new_entity<Grid>([](Context<Grid>&) { return Grid{0}; });
  TestWindow w(t, {1440, 900}, grid);
  QImage direct(1440, 900, QImage::Format_ARGB32_Premultiplied);
  QFont font = label_font();
  int frame = 0, direct_frame = 0;
  vy::bench::time_pair(
      state, "frame",
      [&] {
        grid.update(t.app(), [&](Grid& g, Context<Grid>& cx) {
          g.frame = ++frame;
          cx.notify();
        });
        w.draw_if_needed();
        w.render();
      },
      "direct",
      [&] {
        ++direct_frame;
        paint_direct(direct, [&](int i) {
          return shape(QString::fromStdString(label(i, direct_frame)), font);
        });
      });
}

}  // namespace

BENCHMARK(BM_UiFrameVsDirectQPainter)->Unit(benchmark::kMillisecond)->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_UnchangedViewVsDirectQPainter)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);
BENCHMARK(BM_ChangingLabelsVsDirectQPainter)
    ->Unit(benchmark::kMillisecond)
    ->Apply(vy::bench::run_for<2>);

BENCHMARK_MAIN();
