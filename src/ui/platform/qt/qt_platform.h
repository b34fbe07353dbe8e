// The Qt platform: text system, clipboard, the UI-thread wake-up and timers, windows.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#include "ui/app.h"
#include "ui/platform.h"
#include "ui/platform/qt/qt_text_system.h"
#include "ui/platform/qt/window_manager_calls.h"

namespace vy::ui::qt {

class QtClipboard : public Clipboard {
 public:
  std::optional<std::string> read_text() override;
  void write_text(const std::string& text) override;
};

class QtPlatform : public Platform {
 public:
  // headless: windows are offscreen surfaces painted on demand (tests).
  explicit QtPlatform(bool headless);
  ~QtPlatform() override;
  void attach(App& app) { app_ = &app; }

  TextSystem& text_system() override { return text_; }
  Clipboard& clipboard() override { return clipboard_; }
  void wake() override;
  void schedule_timers(std::chrono::steady_clock::time_point at) override;
  std::unique_ptr<PlatformWindow> create_window(const WindowOptions& options,
                                                Window& window) override;
  void quit() override;

 private:
  bool headless_;
  App* app_ = nullptr;
  QtTextSystem text_;
  QtClipboard clipboard_;
  std::unique_ptr<QObject> context_;  // lives on the UI thread; receives the wake-ups
  std::unique_ptr<QTimer> timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A window without a surface: a fixed size, redraws on request of the owner; the window manager
// calls are recorded instead of made.
class HeadlessWindow : public PlatformWindow {
 public:
  HeadlessWindow(Size size, Window& window) : size_(size), window_(window) {}
  Size content_size() const override { return size_; }
  void resize(Size s) { size_ = s; }
  void request_redraw() override { redraw_requested_ = true; }
  void set_cursor(Cursor c) override { cursor_ = c; }
  void start_system_move() override { ++calls_.moves; }
  void start_system_resize(ResizeEdge edge) override { calls_.resizes.push_back(edge); }
  void minimize() override { ++calls_.minimizes; }
  void toggle_maximize() override {
    ++calls_.maximize_toggles;
    maximized_ = !maximized_;
  }
  bool is_maximized() const override { return maximized_; }
  void close() override;
  bool redraw_requested() const { return redraw_requested_; }
  void clear_redraw() { redraw_requested_ = false; }
  Cursor cursor() const { return cursor_; }
  const WindowManagerCalls& calls() const { return calls_; }
  // Tests: where the window system would say the pointer rests (no event is sent).
  void set_pointer_position(std::optional<Point> p) { pointer_ = p; }
  std::optional<Point> pointer_position() const override { return pointer_; }

 private:
  Size size_;
  std::optional<Point> pointer_;
  Window& window_;
  bool redraw_requested_ = false;
  bool maximized_ = false;
  Cursor cursor_ = Cursor::Arrow;
  WindowManagerCalls calls_;
};

}  // namespace vy::ui::qt
