// Paints a scene with QPainter (window backing stores, test images, screenshots).
#pragma once

#include <QImage>
#include <QPainter>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/scene.h"

namespace vy::ui::qt {

class ScenePainter {
 public:
  // Paints the scene; with rectangles in `only`, just the primitives that may touch them (the
  // caller clips to them: scene_damage.h).
  void paint(QPainter& p, const Scene& scene, std::span<const Bounds> only = {});
  // Drops cached images not used since the last call; a frame that painted nothing (its scene
  // was the one on screen) keeps them all.
  void end_frame();

 private:
  void quad(QPainter& p, const QuadPrim& q);
  void shadow(QPainter& p, const ShadowPrim& s);
  // Against damage (`only` not empty), only the glyphs whose ink may meet it.
  void text(QPainter& p, const TextPrim& t, std::span<const Bounds> only);
  void svg(QPainter& p, const SvgPrim& s);
  void image(QPainter& p, const ImagePrim& i);

  struct Cached {
    QImage image;
    bool used = true;
  };
  static std::string svg_key(const SvgPrim& s, qreal dpr);
  // The cached image, kept through the next end_frame.
  QImage* cached(const std::string& key);
  void store(const std::string& key, QImage img);
  std::unordered_map<std::string, Cached> cache_;
  bool painted_since_end_ = false;
  std::optional<QRgb> pen_;  // the text pen last set in this paint
};

// Paints the whole scene over a device of `viewport` logical pixels, cleared to black first unless
// the scene's first primitive covers the viewport in an opaque colour (a window's background):
// every pixel of the clear would be painted over with that colour, and the clear of a whole
// window writes as much memory as the background's own fill.
void paint_whole(ScenePainter& painter, QPainter& p, const Scene& scene, Size viewport);

// Repaints on `device`, which shows `before`, the rectangles where `after` paints otherwise
// (scene_damage.h): each is cleared to black and painted clipped to it. Returns the rectangles.
std::vector<Bounds> paint_damage(ScenePainter& painter, QPaintDevice& device, const Scene& before,
                                 const Scene& after, Size viewport);

QPainterPath rounded_path(const QRectF& r, Corners radii);

// Decodes an encoded image (PNG, JPEG, GIF, or whatever an image-format plugin reads); null when
// the bytes are none of them.
QImage decode_image(const std::string& bytes);

}  // namespace vy::ui::qt
