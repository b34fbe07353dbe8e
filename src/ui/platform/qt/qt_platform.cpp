/*
 * Connects the App to Qt's event loop: posted calls and due timers come back into the App on the
 * thread that owns the platform's QObject and QTimer. Windows are either Qt windows or headless
 * ones, as the constructor was told. The App must be attached first, for until then wake-ups and
 * timeouts do nothing.
 */
#include "ui/platform/qt/qt_platform.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>

#include "ui/platform/qt/qt_window.h"
#include "ui/window.h"

namespace vy::ui::qt {

std::optional<std::string> QtClipboard::read_text() {
  auto* cb = QGuiApplication::clipboard();
  if (!cb) return std::nullopt;
  QString t = cb->text();
  if (t.isNull() || (t.isEmpty() && !cb->mimeData())) return std::nullopt;
  if (t.isEmpty()) return std::nullopt;
  return t.toStdString();
}

void QtClipboard::write_text(const std::string& text) {
  if (auto* cb = QGuiApplication::clipboard()) cb->setText(QString::fromStdString(text));
}

QtPlatform::QtPlatform(bool headless)
    : headless_(headless),
      context_(std::make_unique<QObject>()),
      timer_(std::make_unique<QTimer>()) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] {
    if (app_) app_->run_due_timers();
  });
}

QtPlatform::~QtPlatform() {
  *alive_ = false;
}

void QtPlatform::wake() {
  // Any thread: queue a call on the UI thread's event loop.
  std::weak_ptr<bool> alive = alive_;
  QObject* ctx = context_.get();
  // The flag is tested when the queued call runs, before `this` is used, so a call that outlives
  // the platform does nothing.
  QMetaObject::invokeMethod(
      ctx,
      [this, alive] {
        if (auto a = alive.lock(); a && *a && app_) app_->run_posted();
      },
      Qt::QueuedConnection);
}

void QtPlatform::schedule_timers(std::chrono::steady_clock::time_point at) {
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(at - std::chrono::steady_clock::now())
          .count();
  // A deadline already past gives 0; the upper bound, about 12 days, keeps the value inside int.
  int wait = static_cast<int>(std::clamp<long long>(ms, 0, 1 << 30));
  // The earlier deadline wins: with 5 ms left, a request for 20 ms changes nothing, while one for
  // 2 ms restarts the timer.
  if (timer_->isActive() && timer_->remainingTime() <= wait) return;
  timer_->start(wait);
}

std::unique_ptr<PlatformWindow> QtPlatform::create_window(const WindowOptions& options,
                                                          Window& window) {
  if (headless_) return std::make_unique<HeadlessWindow>(options.size, window);
  return std::make_unique<QtWindow>(options, window);
}

void QtPlatform::quit() {
  QCoreApplication::exit(0);
}

void HeadlessWindow::close() {
  window_.app().close_window(window_);
}

}  // namespace vy::ui::qt
