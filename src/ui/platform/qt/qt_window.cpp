#include "ui/platform/qt/qt_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <cmath>

#include "ui/platform/qt/qt_input.h"
#include "ui/platform/qt/start_up_work.h"
#include "ui/window.h"

namespace vy::ui::qt {
namespace {

std::optional<MouseButton> to_button(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return std::nullopt;
  }
}

Point pos(const QPointF& p) {
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

}  // namespace

QtWindow::QtWindow(const WindowOptions& options, vy::ui::Window& window) : window_(window) {
  Qt::WindowFlags flags = Qt::Window;
  if (options.frameless) flags |= Qt::FramelessWindowHint;
  setFlags(flags);
  setTitle(QString::fromStdString(options.title));
  setMinimumSize(
      QSize(static_cast<int>(options.min_size.width), static_cast<int>(options.min_size.height)));
  QSize size(static_cast<int>(options.size.width), static_cast<int>(options.size.height));
  resize(size);
  if (options.centered) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect avail = screen->availableGeometry();
      setPosition(avail.center() - QPoint(size.width() / 2, size.height() / 2));
    }
  }
  show();
}

Size QtWindow::content_size() const {
  return {static_cast<float>(width()), static_cast<float>(height())};
}

std::optional<Point> QtWindow::pointer_position() const {
  // Only X11 tells where the pointer is on the screen; elsewhere (Wayland) the place is not known
  // until the pointer moves.
  static const bool known = QGuiApplication::platformName() == QLatin1String("xcb");
  if (!known || !isExposed()) return std::nullopt;
  const QPoint p = mapFromGlobal(QCursor::pos());
  if (!QRect(QPoint(0, 0), size()).contains(p)) return std::nullopt;
  return Point{static_cast<float>(p.x()), static_cast<float>(p.y())};
}

void QtWindow::set_cursor(Cursor cursor) {
  if (cursor == cursor_) return;
  cursor_ = cursor;
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (cursor) {
    case Cursor::Arrow:
      shape = Qt::ArrowCursor;
      break;
    case Cursor::PointingHand:
      shape = Qt::PointingHandCursor;
      break;
    case Cursor::IBeam:
      shape = Qt::IBeamCursor;
      break;
    case Cursor::ResizeColumn:
      shape = Qt::SplitHCursor;
      break;
    case Cursor::ResizeRow:
      shape = Qt::SplitVCursor;
      break;
    case Cursor::ResizeLeftRight:
      shape = Qt::SizeHorCursor;
      break;
    case Cursor::ResizeUpDown:
      shape = Qt::SizeVerCursor;
      break;
    case Cursor::ResizeUpLeftDownRight:
      shape = Qt::SizeFDiagCursor;
      break;
    case Cursor::ResizeUpRightDownLeft:
      shape = Qt::SizeBDiagCursor;
      break;
  }
  setCursor(QCursor(shape));
}

void QtWindow::start_system_resize(ResizeEdge edge) {
  Qt::Edges edges;
  switch (edge) {
    case ResizeEdge::Top:
      edges = Qt::TopEdge;
      break;
    case ResizeEdge::Bottom:
      edges = Qt::BottomEdge;
      break;
    case ResizeEdge::Left:
      edges = Qt::LeftEdge;
      break;
    case ResizeEdge::Right:
      edges = Qt::RightEdge;
      break;
    case ResizeEdge::TopLeft:
      edges = Qt::TopEdge | Qt::LeftEdge;
      break;
    case ResizeEdge::TopRight:
      edges = Qt::TopEdge | Qt::RightEdge;
      break;
    case ResizeEdge::BottomLeft:
      edges = Qt::BottomEdge | Qt::LeftEdge;
      break;
    case ResizeEdge::BottomRight:
      edges = Qt::BottomEdge | Qt::RightEdge;
      break;
  }
  startSystemResize(edges);
}

void QtWindow::toggle_maximize() {
  if (is_maximized()) {
    showNormal();
  } else {
    showMaximized();
  }
}

void QtWindow::input_method_changed() {
  if (isActive()) QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void QtWindow::paintEvent(QPaintEvent*) {
  // At a whole paint the backing store's memory is in place (and, at the first, never written):
  // the start-up work writes to its pages while the frame is laid out and stops before it is
  // painted.
  if (!painted_) prepare_start_up_frame(backing_pixels());
  window_.draw();
  end_start_up_frame_preparation();
  const Scene& scene = window_.scene();
  const qreal dpr = devicePixelRatio();
  // The backing store still shows the scene painted last unless the window was exposed or resized
  // since; a translucent one is cleared before each paint, and a fractional scale would leave
  // seams at the damage's edges: those paint whole.
  const bool keeps_last =
      painted_ && painted_dpr_ == dpr && dpr == std::floor(dpr) && !format().hasAlpha();
  if (keeps_last) {
    paint_damage(painter_, *this, *painted_, scene, content_size());
  } else {
    QPainter p(this);
    paint_whole(painter_, p, scene, content_size());
  }
  painter_.end_frame();
  painted_ = scene;
  painted_dpr_ = dpr;
  window_.frame_painted();
}

std::span<unsigned char> QtWindow::backing_pixels() const {
  QPaintDevice* device = redirected(nullptr);
  if (device == nullptr || device->devType() != QInternal::Image) return {};
  // Only the address and size: the image is the backing store's own and not detached.
  const QImage& image = *static_cast<const QImage*>(device);
  return {const_cast<unsigned char*>(image.constBits()),
          static_cast<std::size_t>(image.sizeInBytes())};
}

void QtWindow::exposeEvent(QExposeEvent* e) {
  painted_.reset();
  QRasterWindow::exposeEvent(e);
}

void QtWindow::after_event() {
  if (window_.needs_redraw()) update();
}

void QtWindow::mousePressEvent(QMouseEvent* e) {
  auto b = to_button(e->button());
  if (!b) return;
  // The second press of a double click comes twice, as this press and then as the double click:
  // it is dispatched once, from mouseDoubleClickEvent, or a toggle would flip back at once.
  if (e->flags().testFlag(Qt::MouseEventCreatedDoubleClick)) return;
  MouseDownEvent ev{*b, pos(e->position()), to_modifiers(e->modifiers()), 1};
  window_.dispatch_mouse_down(ev);
  after_event();
}

// Qt reports the second press of a double click here too (after a press flagged as such).
void QtWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  auto b = to_button(e->button());
  if (!b) return;
  window_.dispatch_mouse_down(
      MouseDownEvent{*b, pos(e->position()), to_modifiers(e->modifiers()), 2});
  after_event();
}

void QtWindow::mouseReleaseEvent(QMouseEvent* e) {
  auto b = to_button(e->button());
  if (!b) return;
  window_.dispatch_mouse_up(MouseUpEvent{*b, pos(e->position()), to_modifiers(e->modifiers())});
  after_event();
}

void QtWindow::mouseMoveEvent(QMouseEvent* e) {
  window_.dispatch_mouse_move(MouseMoveEvent{pos(e->position()), to_modifiers(e->modifiers()),
                                             e->buttons().testFlag(Qt::LeftButton)});
  after_event();
}

void QtWindow::wheelEvent(QWheelEvent* e) {
  ScrollWheelEvent ev;
  ev.position = pos(e->position());
  ev.modifiers = to_modifiers(e->modifiers());
  if (!e->pixelDelta().isNull()) {
    ev.in_lines = false;
    ev.delta = {static_cast<float>(e->pixelDelta().x()), static_cast<float>(e->pixelDelta().y())};
  } else {
    ev.in_lines = true;
    ev.delta = {e->angleDelta().x() / 120.f, e->angleDelta().y() / 120.f};
  }
  window_.dispatch_scroll_wheel(ev);
  after_event();
}

void QtWindow::keyPressEvent(QKeyEvent* e) {
  if (auto ev = to_key_down(*e)) window_.dispatch_key_down(*ev);
  after_event();
}

void QtWindow::closeEvent(QCloseEvent* e) {
  if (closing_) return;
  // The window manager's close goes through the window's close guard, which may keep it open.
  if (!closing_by_program_ && !window_.close_allowed()) {
    e->ignore();
    return;
  }
  closing_ = true;
  window_.app().close_window(window_);
}

void QtWindow::resizeEvent(QResizeEvent*) {
  painted_.reset();
  window_.request_redraw();
  update();
}

bool QtWindow::event(QEvent* e) {
  if (e->type() == QEvent::Leave) {
    window_.dispatch_mouse_leave();
    after_event();
    return QRasterWindow::event(e);
  }
  if (e->type() == QEvent::InputMethod) {
    apply_input_method_event(window_, *static_cast<QInputMethodEvent*>(e));
    after_event();
    return true;
  }
  if (e->type() == QEvent::InputMethodQuery) {
    auto* q = static_cast<QInputMethodQueryEvent*>(e);
    for (int bit = 0; bit < 32; ++bit) {
      auto query = static_cast<Qt::InputMethodQuery>(1u << bit);
      if (q->queries() & query) q->setValue(query, input_method_query(window_, query));
    }
    q->accept();
    return true;
  }
  return QRasterWindow::event(e);
}

}  // namespace vy::ui::qt
