// What the framework needs from the windowing system; implemented in ui/platform/qt.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/text.h"

namespace vy::ui {

// Embedded files by path ("icons/close.svg"); the program supplies it.
class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The bytes, or nullptr when there is no such asset.
  virtual std::shared_ptr<const std::string> load(std::string_view path) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::optional<std::string> read_text() = 0;
  virtual void write_text(const std::string& text) = 0;
};

struct WindowOptions {
  std::string title = "Ostrel";
  Size size{1280, 800};
  Size min_size{640, 400};
  bool frameless = true;
  bool centered = true;  // on the primary display
  // A frameless window resizes from a band this wide along its edges (not while maximised).
  float resize_border = 6;
};

// The edge or corner a window is resized from.
enum class ResizeEdge { Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight };

class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;
  virtual Size content_size() const = 0;
  virtual float scale_factor() const { return 1.f; }
  virtual void request_redraw() = 0;
  virtual void set_cursor(Cursor cursor) = 0;
  // The window manager moves or resizes the window while the pressed button is held.
  virtual void start_system_move() {}
  virtual void start_system_resize(ResizeEdge /*edge*/) {}
  virtual void minimize() {}
  virtual void toggle_maximize() {}
  virtual bool is_maximized() const { return false; }
  // Closes the window and reports it with App::close_window.
  virtual void close() = 0;
  // The focused text-input handler or its selection changed: the input method re-reads its state.
  virtual void input_method_changed() {}
  // Where the pointer is over the window's content, as the window system knows it now (none when
  // it is elsewhere or not known): a pointer that rested over the window from before it appeared
  // has sent no motion yet.
  virtual std::optional<Point> pointer_position() const { return std::nullopt; }
};

class Window;

class Platform {
 public:
  virtual ~Platform() = default;
  virtual TextSystem& text_system() = 0;
  virtual Clipboard& clipboard() = 0;
  // Thread-safe: posted tasks are waiting; make the UI thread run App::run_posted soon.
  virtual void wake() = 0;
  // Make the UI thread call App::run_due_timers at (or soon after) this time.
  virtual void schedule_timers(std::chrono::steady_clock::time_point at) = 0;
  virtual std::unique_ptr<PlatformWindow> create_window(const WindowOptions& options,
                                                        Window& window) = 0;
  // The main window closed: end the run loop.
  virtual void quit() = 0;
};

}  // namespace vy::ui
