#include "ui/platform/qt/qt_painter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainterPath>
#include <QRegion>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ui/platform/qt/qt_text_system.h"
#include "ui/platform/qt/start_up_work.h"
#include "ui/scene_damage.h"

namespace vy::ui::qt {
namespace {

int channel(float v) {
  return static_cast<int>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
}
QColor qc(const Rgba& c) {
  // A frame converts the same few colours thousands of times (a box's border, then its
  // background): the last two conversions are kept.
  struct Memo {
    Rgba from{-1, -1, -1, -1};
    QColor to;
  };
  static thread_local Memo memo[2];
  static thread_local int oldest = 0;
  for (const Memo& m : memo) {
    if (m.from == c) return m.to;
  }
  Memo& m = memo[oldest];
  oldest ^= 1;
  m = {c, QColor(channel(c.r), channel(c.g), channel(c.b), channel(c.a))};
  return m.to;
}
QRectF qr(const Bounds& b) {
  return {b.left(), b.top(), b.size.width, b.size.height};
}

Corners clamp_radii(Corners c, float w, float h) {
  float m = std::max(0.f, std::min(w, h) / 2);
  c.top_left = std::min(c.top_left, m);
  c.top_right = std::min(c.top_right, m);
  c.bottom_right = std::min(c.bottom_right, m);
  c.bottom_left = std::min(c.bottom_left, m);
  return c;
}

std::string hex(const Rgba& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(c.r * 255)),
                static_cast<int>(std::lround(c.g * 255)), static_cast<int>(std::lround(c.b * 255)));
  return buf;
}

// Three box blurs approximate a gaussian; alpha only (the image is one colour).
void blur_alpha(QImage& img, int radius) {
  if (radius < 1) return;
  int w = img.width(), h = img.height();
  std::vector<float> a(static_cast<std::size_t>(w) * h), tmp(a.size());
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < w; ++x) a[y * w + x] = static_cast<float>(qAlpha(line[x]));
  }
  auto pass = [&](std::vector<float>& src, std::vector<float>& dst, bool horizontal) {
    int n = horizontal ? w : h, m = horizontal ? h : w;
    for (int j = 0; j < m; ++j) {
      float sum = 0;
      auto at = [&](int i) -> float& { return horizontal ? src[j * w + i] : src[i * w + j]; };
      auto out = [&](int i) -> float& { return horizontal ? dst[j * w + i] : dst[i * w + j]; };
      for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < n) ? at(i) : 0.f;
      for (int i = 0; i < n; ++i) {
        out(i) = sum / (2 * radius + 1);
        int add = i + radius + 1, sub = i - radius;
        if (add < n) sum += at(add);
        if (sub >= 0) sum -= at(sub);
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(a, tmp, true);
    pass(tmp, a, false);
  }
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      int al = std::clamp(static_cast<int>(a[y * w + x] + 0.5f), 0, 255);
      line[x] = qPremultiply(qRgba(255, 255, 255, al));
    }
  }
}

// Qt's raster engine hands a translucent fill of 96 lines or more to its thread pool; for a thin
// rectangle (a map connector) the hand-over costs far more than the pixels. Fill those in bands.
void fill_rect(QPainter& p, const QRectF& r, const QColor& c) {
  constexpr double kBand = 64, kThin = 64;
  if (c.alpha() == 255 || r.height() < 96 || r.width() > kThin) {
    p.fillRect(r, c);
    return;
  }
  double top = r.top();
  while (top < r.bottom()) {
    double next = std::min(r.bottom(), std::floor(top + kBand));
    p.fillRect(QRectF(r.left(), top, r.width(), next - top), c);
    top = next;
  }
}

// A rounded box of one radius as three rectangles and two paths of corner pieces: small paths
// rasterise fast, and none reaches the thread hand-over above.
void fill_rounded(QPainter& p, const QRectF& r, float radius, const QColor& c) {
  double R = radius, l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  if (R <= 0) {
    fill_rect(p, r, c);
    return;
  }
  if (r.height() > 2 * R) fill_rect(p, QRectF(l, t + R, r.width(), r.height() - 2 * R), c);
  if (r.width() > 2 * R) {
    p.fillRect(QRectF(l + R, t, r.width() - 2 * R, R), c);
    p.fillRect(QRectF(l + R, b - R, r.width() - 2 * R, R), c);
  }
  QPainterPath top, bottom;
  top.moveTo(l + R, t + R);
  top.arcTo(l, t, 2 * R, 2 * R, 90, 90);
  top.closeSubpath();
  top.moveTo(rt - R, t + R);
  top.arcTo(rt - 2 * R, t, 2 * R, 2 * R, 0, 90);
  top.closeSubpath();
  bottom.moveTo(l + R, b - R);
  bottom.arcTo(l, b - 2 * R, 2 * R, 2 * R, 180, 90);
  bottom.closeSubpath();
  bottom.moveTo(rt - R, b - R);
  bottom.arcTo(rt - 2 * R, b - 2 * R, 2 * R, 2 * R, 270, 90);
  bottom.closeSubpath();
  p.fillPath(top, c);
  p.fillPath(bottom, c);
}

// The border of such a box, width w < radius: four strips and the corner pieces between the arcs.
void fill_rounded_ring(QPainter& p, const QRectF& r, float radius, float width, const QColor& c) {
  double R = radius, w = width, ri = R - w, l = r.left(), t = r.top(), rt = r.right(),
         b = r.bottom();
  if (r.width() > 2 * R) {
    p.fillRect(QRectF(l + R, t, r.width() - 2 * R, w), c);
    p.fillRect(QRectF(l + R, b - w, r.width() - 2 * R, w), c);
  }
  if (r.height() > 2 * R) {
    fill_rect(p, QRectF(l, t + R, w, r.height() - 2 * R), c);
    fill_rect(p, QRectF(rt - w, t + R, w, r.height() - 2 * R), c);
  }
  QPainterPath top, bottom;
  top.moveTo(l, t + R);
  top.arcTo(l, t, 2 * R, 2 * R, 180, -90);
  top.lineTo(l + R, t + w);
  top.arcTo(l + w, t + w, 2 * ri, 2 * ri, 90, 90);
  top.closeSubpath();
  top.moveTo(rt - R, t);
  top.arcTo(rt - 2 * R, t, 2 * R, 2 * R, 90, -90);
  top.lineTo(rt - w, t + R);
  top.arcTo(rt - w - 2 * ri, t + w, 2 * ri, 2 * ri, 0, 90);
  top.closeSubpath();
  bottom.moveTo(rt, b - R);
  bottom.arcTo(rt - 2 * R, b - 2 * R, 2 * R, 2 * R, 0, -90);
  bottom.lineTo(rt - R, b - w);
  bottom.arcTo(rt - w - 2 * ri, b - w - 2 * ri, 2 * ri, 2 * ri, 270, 90);
  bottom.closeSubpath();
  bottom.moveTo(l + R, b);
  bottom.arcTo(l, b - 2 * R, 2 * R, 2 * R, 270, -90);
  bottom.lineTo(l + w, b - R);
  bottom.arcTo(l + w, b - w - 2 * ri, 2 * ri, 2 * ri, 180, 90);
  bottom.closeSubpath();
  p.fillPath(top, c);
  p.fillPath(bottom, c);
}

}  // namespace

QPainterPath rounded_path(const QRectF& r, Corners c) {
  c = clamp_radii(c, static_cast<float>(r.width()), static_cast<float>(r.height()));
  QPainterPath path;
  if (!c.any()) {
    path.addRect(r);
    return path;
  }
  double l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
  path.moveTo(l + c.top_left, t);
  path.lineTo(rt - c.top_right, t);
  if (c.top_right > 0)
    path.arcTo(rt - 2 * c.top_right, t, 2 * c.top_right, 2 * c.top_right, 90, -90);
  path.lineTo(rt, b - c.bottom_right);
  if (c.bottom_right > 0)
    path.arcTo(rt - 2 * c.bottom_right, b - 2 * c.bottom_right, 2 * c.bottom_right,
               2 * c.bottom_right, 0, -90);
  path.lineTo(l + c.bottom_left, b);
  if (c.bottom_left > 0)
    path.arcTo(l, b - 2 * c.bottom_left, 2 * c.bottom_left, 2 * c.bottom_left, 270, -90);
  path.lineTo(l, t + c.top_left);
  if (c.top_left > 0) path.arcTo(l, t, 2 * c.top_left, 2 * c.top_left, 180, -90);
  path.closeSubpath();
  return path;
}

QImage* ScenePainter::cached(const std::string& key) {
  auto it = cache_.find(key);
  if (it == cache_.end()) return nullptr;
  it->second.used = true;
  return &it->second.image;
}

void ScenePainter::store(const std::string& key, QImage img) {
  cache_[key] = Cached{std::move(img), true};
}

void ScenePainter::end_frame() {
  if (!painted_since_end_) return;
  painted_since_end_ = false;
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (!it->second.used) {
      it = cache_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

namespace {

// A shadow's box (spread and offset applied), its radii, and the blurred image's padding and size;
// none when it paints nothing.
struct ShadowShape {
  float w, h;
  Corners radii;
  QRectF box;
  int pad, iw, ih;
};

std::optional<ShadowShape> shadow_shape(const ShadowPrim& s) {
  const auto& sh = s.shadow;
  if (sh.color.transparent()) return std::nullopt;
  const float w = s.bounds.size.width + 2 * sh.spread, h = s.bounds.size.height + 2 * sh.spread;
  if (w <= 0 || h <= 0) return std::nullopt;
  Corners radii = s.radii;
  for (float* r : {&radii.top_left, &radii.top_right, &radii.bottom_right, &radii.bottom_left}) {
    if (*r > 0) *r = std::max(0.f, *r + sh.spread);
  }
  const QRectF box(s.bounds.left() - sh.spread + sh.offset.x,
                   s.bounds.top() - sh.spread + sh.offset.y, w, h);
  const int pad = static_cast<int>(std::ceil(sh.blur * 1.5f));
  return ShadowShape{w,
                     h,
                     radii,
                     box,
                     pad,
                     static_cast<int>(std::ceil(w)) + 2 * pad,
                     static_cast<int>(std::ceil(h)) + 2 * pad};
}

// One tinted image per size, radii, blur and colour (the spread is in the size), kept while
// frames use it.
std::string shadow_key(const ShadowPrim& s, const ShadowShape& shape) {
  const auto& sh = s.shadow;
  char key[240];
  std::snprintf(key, sizeof key, "shadow:%d:%d:%.2f:%.2f:%.2f:%.2f:%.2f:%.4f:%.4f:%.4f:%.4f",
                shape.iw, shape.ih, sh.blur, shape.radii.top_left, shape.radii.top_right,
                shape.radii.bottom_right, shape.radii.bottom_left, sh.color.r, sh.color.g,
                sh.color.b, sh.color.a);
  return key;
}

}  // namespace

void ScenePainter::paint(QPainter& root, const Scene& scene, std::span<const Bounds> only) {
  painted_since_end_ = true;
  pen_.reset();
  auto hints = [](QPainter& q) {
    q.setRenderHint(QPainter::Antialiasing, true);
    q.setRenderHint(QPainter::TextAntialiasing, true);
    q.setRenderHint(QPainter::SmoothPixmapTransform, true);
  };
  hints(root);
  // Layers live on the heap: their painters point at their images, which must not move.
  struct Layer {
    QImage image;
    QPainter painter;
    QPointF origin;
    float opacity;
  };
  std::vector<std::unique_ptr<Layer>> layers;
  QPainter* cur = &root;
  qreal dpr = root.device() ? std::max<qreal>(1, root.device()->devicePixelRatioF()) : 1;
  QRectF device_rect =
      root.device() ? QRectF(0, 0, root.device()->width() / dpr, root.device()->height() / dpr)
                    : QRectF();
  const qreal image_dpr = dpr;
  for (const auto& prim : scene.primitives) {
    if (!only.empty() && !meets_damage(prim, only)) {
      // Out of the damage: its pixels stay. Its cached image stays too, as in a full paint.
      if (const auto* s = std::get_if<SvgPrim>(&prim)) {
        (void)cached(svg_key(*s, image_dpr));
      } else if (const auto* i = std::get_if<ImagePrim>(&prim)) {
        (void)cached("img:" + i->key);
      } else if (const auto* sh = std::get_if<ShadowPrim>(&prim)) {
        if (sh->shadow.blur > 0) {
          if (std::optional<ShadowShape> shape = shadow_shape(*sh)) {
            (void)cached(shadow_key(*sh, *shape));
          }
        }
      }
      continue;
    }
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, QuadPrim>) {
            quad(*cur, v);
          } else if constexpr (std::is_same_v<T, ShadowPrim>) {
            shadow(*cur, v);
          } else if constexpr (std::is_same_v<T, TextPrim>) {
            text(*cur, v, only);
          } else if constexpr (std::is_same_v<T, SvgPrim>) {
            svg(*cur, v);
          } else if constexpr (std::is_same_v<T, ImagePrim>) {
            image(*cur, v);
          } else if constexpr (std::is_same_v<T, LinePrim>) {
            QPen pen(qc(v.color));
            pen.setWidthF(v.width);
            cur->setPen(pen);
            pen_.reset();
            cur->drawLine(QPointF(v.from.x, v.from.y), QPointF(v.to.x, v.to.y));
          } else if constexpr (std::is_same_v<T, PushClipPrim>) {
            cur->save();
            if (v.radii.any()) {
              cur->setClipPath(rounded_path(qr(v.bounds), v.radii), Qt::IntersectClip);
            } else {
              cur->setClipRect(qr(v.bounds), Qt::IntersectClip);
            }
          } else if constexpr (std::is_same_v<T, PopClipPrim>) {
            cur->restore();
            pen_.reset();
          } else if constexpr (std::is_same_v<T, PushOpacityPrim>) {
            // Paint the subtree into a layer, then composite it once at the opacity.
            QRectF r = qr(v.bounds).intersected(device_rect).toAlignedRect();
            if (r.isEmpty()) r = QRectF(-2, -2, 1, 1);
            auto layer = std::make_unique<Layer>();
            layer->image = QImage(static_cast<int>(std::ceil(r.width() * dpr)),
                                  static_cast<int>(std::ceil(r.height() * dpr)),
                                  QImage::Format_ARGB32_Premultiplied);
            layer->image.setDevicePixelRatio(dpr);
            layer->image.fill(Qt::transparent);
            layer->origin = r.topLeft();
            layer->opacity = v.opacity;
            layer->painter.begin(&layer->image);
            hints(layer->painter);
            layer->painter.translate(-r.topLeft());
            layers.push_back(std::move(layer));
            cur = &layers.back()->painter;
            pen_.reset();
          } else if constexpr (std::is_same_v<T, PopOpacityPrim>) {
            if (layers.empty()) return;
            std::unique_ptr<Layer> layer = std::move(layers.back());
            layers.pop_back();
            layer->painter.end();
            cur = layers.empty() ? &root : &layers.back()->painter;
            cur->save();
            cur->setOpacity(cur->opacity() * layer->opacity);
            cur->drawImage(layer->origin, layer->image);
            cur->restore();
            pen_.reset();
          }
        },
        prim);
  }
}

namespace {

bool covers_opaquely(const Scene& scene, Size viewport) {
  if (scene.primitives.empty()) return false;
  const auto* q = std::get_if<QuadPrim>(&scene.primitives.front());
  // The fill of an opaque colour without corners leaves nothing of what was below; a border is
  // painted over that fill (or, opaque too, under the inside).
  return q != nullptr && q->background && q->background->a >= 1 && !q->radii.any() &&
         q->bounds.left() <= 0 && q->bounds.top() <= 0 && q->bounds.right() >= viewport.width &&
         q->bounds.bottom() >= viewport.height;
}

}  // namespace

void paint_whole(ScenePainter& painter, QPainter& p, const Scene& scene, Size viewport) {
  if (!covers_opaquely(scene, viewport)) {
    p.fillRect(QRectF(0, 0, viewport.width, viewport.height), Qt::black);
  }
  painter.paint(p, scene);
}

std::vector<Bounds> paint_damage(ScenePainter& painter, QPaintDevice& device, const Scene& before,
                                 const Scene& after, Size viewport) {
  std::vector<Bounds> damage = scene_damage(before, after, viewport);
  if (damage.empty()) return damage;
  // A large damage paints whole: clipping every primitive that meets it costs more than painting
  // the rest of the window (a card dragged across the map damages most of it).
  float damaged_area = 0;
  for (const Bounds& r : damage) damaged_area += r.size.width * r.size.height;
  if (damaged_area * 4 > viewport.width * viewport.height) {
    QPainter p(&device);
    paint_whole(painter, p, after, viewport);
    return {Bounds{{0, 0}, viewport}};
  }
  QRegion region;
  for (const Bounds& r : damage) region += qr(r).toAlignedRect();
  QPainter p(&device);
  p.setClipRegion(region);
  for (const Bounds& r : damage) p.fillRect(qr(r), Qt::black);
  painter.paint(p, after, damage);
  return damage;
}

void ScenePainter::quad(QPainter& p, const QuadPrim& q) {
  QRectF r = qr(q.bounds);
  const auto& bw = q.border_widths;
  bool border =
      (bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) && !q.border_color.transparent();
  if (!q.radii.any()) {
    bool fill = q.background && !q.background->transparent();
    // Opaque box and border: two fills (the border colour, the inside over it) instead of five.
    if (fill && border && q.background->a >= 1 && q.border_color.a >= 1) {
      p.fillRect(r, qc(q.border_color));
      QRectF inner = r.adjusted(bw.left, bw.top, -bw.right, -bw.bottom);
      if (inner.width() > 0 && inner.height() > 0) p.fillRect(inner, qc(*q.background));
      return;
    }
    if (fill) fill_rect(p, r, qc(*q.background));
    if (border) {
      QColor c = qc(q.border_color);
      if (bw.top > 0) p.fillRect(QRectF(r.left(), r.top(), r.width(), bw.top), c);
      if (bw.bottom > 0)
        p.fillRect(QRectF(r.left(), r.bottom() - bw.bottom, r.width(), bw.bottom), c);
      float inner_h = static_cast<float>(r.height()) - bw.top - bw.bottom;
      if (bw.left > 0 && inner_h > 0)
        fill_rect(p, QRectF(r.left(), r.top() + bw.top, bw.left, inner_h), c);
      if (bw.right > 0 && inner_h > 0)
        fill_rect(p, QRectF(r.right() - bw.right, r.top() + bw.top, bw.right, inner_h), c);
    }
    return;
  }
  p.setPen(Qt::NoPen);
  pen_.reset();
  // One radius and one border width (cards, buttons, panels): pieces instead of path boolean
  // operations; small radii keep the corner paths small.
  Corners c = clamp_radii(q.radii, static_cast<float>(r.width()), static_cast<float>(r.height()));
  bool one_radius = c.top_left == c.top_right && c.top_left == c.bottom_right &&
                    c.top_left == c.bottom_left && c.top_left <= 24;
  bool one_width = bw.top == bw.right && bw.top == bw.bottom && bw.top == bw.left;
  if (one_radius && (!border || (one_width && bw.top < c.top_left))) {
    if (q.background && !q.background->transparent())
      fill_rounded(p, r, c.top_left, qc(*q.background));
    if (border) fill_rounded_ring(p, r, c.top_left, bw.top, qc(q.border_color));
    return;
  }
  QPainterPath outer = rounded_path(r, q.radii);
  if (q.background && !q.background->transparent()) p.fillPath(outer, qc(*q.background));
  if (border) {
    QRectF ir = r.adjusted(bw.left, bw.top, -bw.right, -bw.bottom);
    Corners ic = q.radii;
    ic.top_left = std::max(0.f, ic.top_left - std::max(bw.top, bw.left));
    ic.top_right = std::max(0.f, ic.top_right - std::max(bw.top, bw.right));
    ic.bottom_right = std::max(0.f, ic.bottom_right - std::max(bw.bottom, bw.right));
    ic.bottom_left = std::max(0.f, ic.bottom_left - std::max(bw.bottom, bw.left));
    // The inner outline in the odd-even rule cuts the hole, without a path boolean operation.
    QPainterPath ring = outer;
    if (ir.width() > 0 && ir.height() > 0) {
      ring.addPath(rounded_path(ir, ic));
      ring.setFillRule(Qt::OddEvenFill);
    }
    p.fillPath(ring, qc(q.border_color));
  }
}

void ScenePainter::shadow(QPainter& p, const ShadowPrim& s) {
  const auto& sh = s.shadow;
  const std::optional<ShadowShape> shape = shadow_shape(s);
  if (!shape) return;
  const auto [w, h, radii, box, pad, iw, ih] = *shape;
  if (sh.blur <= 0) {
    p.fillPath(rounded_path(box, radii), qc(sh.color));
    return;
  }
  if (iw > 4096 || ih > 4096) return;
  const std::string key = shadow_key(s, *shape);
  QImage* tinted = cached(key);
  if (!tinted) {
    QImage img(iw, ih, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter ip(&img);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.fillPath(rounded_path(QRectF(pad, pad, w, h), radii), Qt::white);
    }
    // Sigma of blur/2, as CSS defines the blur radius; box radius ≈ sigma for three passes.
    blur_alpha(img, std::max(1, static_cast<int>(std::lround(sh.blur / 2))));
    {
      QPainter tp(&img);
      tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tp.fillRect(img.rect(), qc(sh.color));
    }
    store(key, std::move(img));
    tinted = cached(key);
  }
  // As CSS, the shadow does not show under the box that casts it: skip the part of the image that
  // the box (less its rounded corners) covers.
  QPointF image_at(box.left() - pad, box.top() - pad);
  float inset =
      std::max({s.radii.top_left, s.radii.top_right, s.radii.bottom_right, s.radii.bottom_left});
  QRectF hole = qr(s.bounds).adjusted(inset, inset, -inset, -inset).translated(-image_at);
  hole = hole.intersected(QRectF(0, 0, iw, ih));
  if (hole.width() < 8 || hole.height() < 8) {
    p.drawImage(image_at, *tinted);
    return;
  }
  // Whole pixels, so the pieces meet without seams.
  QRect h_px(static_cast<int>(std::ceil(hole.left())), static_cast<int>(std::ceil(hole.top())), 0,
             0);
  h_px.setRight(static_cast<int>(std::floor(hole.right())) - 1);
  h_px.setBottom(static_cast<int>(std::floor(hole.bottom())) - 1);
  QRect pieces[] = {
      QRect(0, 0, iw, h_px.top()),                                                // above
      QRect(0, h_px.bottom() + 1, iw, ih - h_px.bottom() - 1),                    // below
      QRect(0, h_px.top(), h_px.left(), h_px.height()),                           // left
      QRect(h_px.right() + 1, h_px.top(), iw - h_px.right() - 1, h_px.height()),  // right
  };
  for (const QRect& piece : pieces) {
    if (piece.width() <= 0 || piece.height() <= 0) continue;
    p.drawImage(image_at + QPointF(piece.topLeft()), *tinted, piece);
  }
}

namespace {

// The glyphs of the run whose ink, drawn at `at`, may meet one of the rectangles: the run itself
// when all do, an empty run when none does.
QGlyphRun glyphs_meeting(const QtShapedLine::ColouredRun& run, QPointF at,
                         std::span<const Bounds> only, bool& all) {
  const QtShapedLine::ColouredRun::Ink& ink = QtShapedLine::glyph_ink(run);
  // As painted_area allows: the damage is in whole pixels, so a glyph whose ink and margin stay
  // out of it leaves its pixels alone.
  const qreal reach = kGlyphInkMargin;
  const auto area = [&](const QRectF& glyph) {
    return glyph.translated(at).adjusted(-reach, -reach, reach, reach);
  };
  // The changed row itself mostly lies inside one rectangle whole.
  const QRectF whole = area(ink.all);
  all = std::any_of(only.begin(), only.end(),
                    [&](const Bounds& rect) { return qr(rect).contains(whole); });
  if (all) return run.glyphs;
  std::vector<qsizetype> kept;
  for (std::size_t i = 0; i < ink.glyphs.size(); ++i) {
    const QRectF glyph = area(ink.glyphs[i]);
    for (const Bounds& rect : only) {
      if (glyph.intersects(qr(rect))) {
        kept.push_back(static_cast<qsizetype>(i));
        break;
      }
    }
  }
  all = kept.size() == ink.glyphs.size();
  if (all) return run.glyphs;
  QGlyphRun part = run.glyphs;
  QList<quint32> indexes;
  QList<QPointF> positions;
  const QList<quint32> all_indexes = run.glyphs.glyphIndexes();
  const QList<QPointF> all_positions = run.glyphs.positions();
  for (const qsizetype i : kept) {
    indexes.push_back(all_indexes[i]);
    positions.push_back(all_positions[i]);
  }
  part.setGlyphIndexes(indexes);
  part.setPositions(positions);
  return part;
}

}  // namespace

void ScenePainter::text(QPainter& p, const TextPrim& t, std::span<const Bounds> only) {
  auto* line = dynamic_cast<const QtShapedLine*>(t.line.get());
  if (!line || t.end <= t.start || t.opacity <= 0) return;
  float top = t.origin.y + (t.line_height - line->height()) / 2;
  // Glyphs sit where they are in the whole line: move the range's left edge to origin.x.
  float shift = t.start == 0 ? 0.f : line->x_for_index(t.start);
  QPointF at(t.origin.x - shift, top);
  for (const auto& bg : line->backgrounds()) {
    std::size_t a = std::max(bg.start, t.start), b = std::min(bg.end, t.end);
    if (b <= a) continue;
    float x0 = line->x_for_index(a), x1 = line->x_for_index(b);
    QColor c = bg.color;
    c.setAlphaF(c.alphaF() * t.opacity);
    p.fillRect(QRectF(at.x() + x0, t.origin.y, x1 - x0, t.line_height), c);
  }
  // Whole pixels: glyphs hit the glyph cache and stay crisp.
  at = QPointF(std::round(at.x()), std::round(at.y()));
  std::optional<QColor> override;
  if (t.color) override = qc(t.color->with_alpha(t.color->a * t.opacity));
  for (const auto& r : line->glyph_runs(t.start, t.end)) {
    QColor c = override ? *override : r.color;
    if (!override && t.opacity < 1) c.setAlphaF(c.alphaF() * t.opacity);
    // Against damage a row beside the changed one paints only the glyphs that reach into it.
    bool all = true;
    const QGlyphRun part =
        only.empty() || !t.line->ink_rows() ? QGlyphRun() : glyphs_meeting(r, at, only, all);
    if (!all && part.glyphIndexes().isEmpty()) continue;
    // Pen changes are not free; neighbouring texts mostly share a colour.
    if (!pen_ || *pen_ != c.rgba()) {
      p.setPen(c);
      pen_ = c.rgba();
    }
    p.drawGlyphRun(at, all ? r.glyphs : part);
  }
}

std::string ScenePainter::svg_key(const SvgPrim& s, qreal dpr) {
  const long w = std::lround(s.bounds.size.width), h = std::lround(s.bounds.size.height);
  return "svg:" + s.key + ":" + hex(s.color) + ":" + std::to_string(w) + "x" + std::to_string(h) +
         "@" + std::to_string(dpr);
}

void ScenePainter::svg(QPainter& p, const SvgPrim& s) {
  int w = static_cast<int>(std::lround(s.bounds.size.width)),
      h = static_cast<int>(std::lround(s.bounds.size.height));
  if (w <= 0 || h <= 0 || !s.bytes) return;
  qreal dpr = std::max<qreal>(1, p.device() ? p.device()->devicePixelRatioF() : 1);
  const std::string key = svg_key(s, dpr);
  QImage* img = cached(key);
  if (!img) {
    QByteArray data = QByteArray::fromStdString(*s.bytes);
    data.replace("currentColor", QByteArray::fromStdString(hex(s.color)));
    QSvgRenderer renderer(data);
    QImage out(static_cast<int>(w * dpr), static_cast<int>(h * dpr),
               QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (renderer.isValid()) {
      QPainter ip(&out);
      ip.setRenderHint(QPainter::Antialiasing);
      renderer.render(&ip);
    }
    out.setDevicePixelRatio(dpr);
    store(key, std::move(out));
    img = cached(key);
  }
  p.save();
  if (s.color.a < 1) p.setOpacity(p.opacity() * s.color.a);
  p.drawImage(QRectF(s.bounds.left(), s.bounds.top(), w, h), *img);
  p.restore();
}

namespace {

// The format of an encoded image from its signature, or null to let Qt probe.
const char* image_format(const std::string& bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "PNG";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "JPEG";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "GIF";
  return nullptr;
}

}  // namespace

QImage decode_image(const std::string& bytes) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  const char* format = image_format(bytes);
  QImageReader reader(&buffer, format);
  // A named format with detection on still loads every image-format plugin to ask it about the
  // format (dlopen holds the loader's lock, which the UI thread needs at start too); with detection
  // off Qt goes to its own reader of that format.
  if (format != nullptr) reader.setAutoDetectImageFormat(false);
  return reader.read();
}

void ScenePainter::image(QPainter& p, const ImagePrim& i) {
  if (!i.bytes || i.bounds.empty()) return;
  std::string key = "img:" + i.key;
  QImage* img = cached(key);
  if (!img) {
    // The first frame's images may have been decoded in the background while the program started.
    std::optional<QImage> ready = take_start_up_image(i.key, *i.bytes);
    QImage loaded = ready ? std::move(*ready) : decode_image(*i.bytes);
    if (loaded.isNull()) return;
    store(key, std::move(loaded));
    img = cached(key);
  }
  p.save();
  if (i.opacity < 1) p.setOpacity(p.opacity() * i.opacity);
  if (i.radii.any()) p.setClipPath(rounded_path(qr(i.bounds), i.radii), Qt::IntersectClip);
  p.drawImage(qr(i.bounds), *img);
  p.restore();
}

}  // namespace vy::ui::qt
