// One frame of a 2,000-element view (1,000 bordered boxes, each with a text) at 1440 × 900: our
// build, layout, prepaint and scene painting, against QPainter drawing the same boxes and texts
// directly. Goal: ratio ≤ 1.5. Both run in the same benchmark so the ratio comes from one run.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <string>
#include <vector>

#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"

using namespace vy::ui;

namespace {

constexpr int kCols = 20, kRows = 50;
constexpr float kCellW = 70, kCellH = 17, kGapX = 2, kGapY = 1;

struct Grid {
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
                     .child("Item " + std::to_string(i)));
    }
    return root;
  }
};

void paint_direct(QImage& image, const QFont& font, const std::vector<QString>& labels) {
  image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.fillRect(image.rect(), QColor(0x1e, 0x1f, 0x22));
  p.setFont(font);
  p.setPen(QColor(0xdd, 0xdd, 0xdd));
  QColor bg(0x2b, 0x2d, 0x31), border(0x3a, 0x3c, 0x41);
  for (int i = 0; i < kCols * kRows; ++i) {
    float x = (i % kCols) * (kCellW + kGapX), y = (i / kCols) * (kCellH + kGapY);
    p.fillRect(QRectF(x, y, kCellW, kCellH), bg);
    p.fillRect(QRectF(x, y, kCellW, 1), border);
    p.fillRect(QRectF(x, y + kCellH - 1, kCellW, 1), border);
    p.fillRect(QRectF(x, y + 1, 1, kCellH - 2), border);
    p.fillRect(QRectF(x + kCellW - 1, y + 1, 1, kCellH - 2), border);
    p.drawText(QPointF(x + 5, y + 12), labels[i]);
  }
}

void BM_UiFrameVsDirectQPainter(benchmark::State& state) {
  TestApp t;
  auto grid = t.app().new_entity<Grid>([](Context<Grid>&) { return Grid{}; });
  TestWindow w(t, {1440, 900}, grid);
  QImage direct(1440, 900, QImage::Format_ARGB32_Premultiplied);
  QFont font;
  font.setFamilies({"DejaVu Sans"});
  font.setPixelSize(11);
  std::vector<QString> labels;
  for (int i = 0; i < kCols * kRows; ++i) labels.push_back(QString("Item %1").arg(i));

  using clock = std::chrono::steady_clock;
  std::chrono::duration<double, std::milli> ours{0}, theirs{0};
  for (auto _ : state) {
    auto a = clock::now();
    w.draw();
    w.render();
    auto b = clock::now();
    paint_direct(direct, font, labels);
    auto c = clock::now();
    ours += b - a;
    theirs += c - b;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["frame_ms"] = ours.count() / n;
  state.counters["direct_ms"] = theirs.count() / n;
  state.counters["ratio"] = ours.count() / theirs.count();
}

}  // namespace

BENCHMARK(BM_UiFrameVsDirectQPainter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
