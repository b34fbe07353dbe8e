// Paints a scene with QPainter (window backing stores, test images, screenshots).
#pragma once

#include <QImage>
#include <QPainter>
#include <optional>
#include <string>
#include <unordered_map>

#include "ui/scene.h"

namespace vy::ui::qt {

class ScenePainter {
 public:
  void paint(QPainter& p, const Scene& scene);
  // Drops cached images not used since the last call.
  void end_frame();

 private:
  void quad(QPainter& p, const QuadPrim& q);
  void shadow(QPainter& p, const ShadowPrim& s);
  void text(QPainter& p, const TextPrim& t);
  void svg(QPainter& p, const SvgPrim& s);
  void image(QPainter& p, const ImagePrim& i);

  struct Cached {
    QImage image;
    bool used = true;
  };
  QImage* cached(const std::string& key);
  void store(const std::string& key, QImage img);
  std::unordered_map<std::string, Cached> cache_;
  std::optional<QRgb> pen_;  // the text pen last set in this paint
};

QPainterPath rounded_path(const QRectF& r, Corners radii);

}  // namespace vy::ui::qt
