// The real window: a QRasterWindow painting the frame's scene into its backing store.
#pragma once

#include <QRasterWindow>
#include <optional>
#include <span>

#include "ui/platform.h"
#include "ui/platform/qt/qt_painter.h"

namespace vy::ui {
class Window;
}

namespace vy::ui::qt {

class QtWindow : public QRasterWindow, public PlatformWindow {
 public:
  QtWindow(const WindowOptions& options, vy::ui::Window& window);

  Size content_size() const override;
  float scale_factor() const override { return static_cast<float>(devicePixelRatio()); }
  void request_redraw() override { update(); }
  void set_cursor(Cursor cursor) override;
  void start_system_move() override { startSystemMove(); }
  void start_system_resize(ResizeEdge edge) override;
  void minimize() override { showMinimized(); }
  void toggle_maximize() override;
  bool is_maximized() const override { return windowStates().testFlag(Qt::WindowMaximized); }
  void close() override {
    closing_by_program_ = true;
    QRasterWindow::close();
  }
  void input_method_changed() override;
  std::optional<Point> pointer_position() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void exposeEvent(QExposeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  void after_event();
  // The memory of the backing store's pixels; empty when it is not an image in memory.
  std::span<unsigned char> backing_pixels() const;

  vy::ui::Window& window_;
  ScenePainter painter_;
  // The scene the backing store shows, while it is known to: the next paint repaints its damage.
  std::optional<Scene> painted_;
  qreal painted_dpr_ = 1;
  Cursor cursor_ = Cursor::Arrow;
  bool closing_ = false;
  bool closing_by_program_ = false;  // close() asked, not the window manager
};

}  // namespace vy::ui::qt
