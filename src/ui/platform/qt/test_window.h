// Headless testing on Qt's offscreen platform (set QT_QPA_PLATFORM=offscreen; TestApp sets it when
// unset). No Qt types in this header.
//
//   TestApp t;
//   auto view = t.app().new_entity<MyView>([](Context<MyView>& cx) { return MyView(cx); });
//   TestWindow w(t, {800, 600}, view);
//   auto box = w.find_by_id("palette-results");   // bounds and computed style
//   w.click(w.center_of_text("Open"));
//   w.key("ctrl-shift-tab");  w.type("héllo");  w.ime_preedit("に", 1);  w.ime_commit("日本");
//   w.native_key(0x421, {.control = true}, "с", 54);   // Ctrl+С on a Russian layout
//   w.mouse_leave();  w.window_manager_calls().resizes;  w.render_count(view.id());
//   w.save_png("/tmp/view.png");  Rgba c = w.pixel(10, 10);
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/platform/qt/window_manager_calls.h"
#include "ui/style.h"
#include "ui/view.h"
#include "ui/window.h"

namespace vy::ui {

class MemoryAssetSource : public AssetSource {
 public:
  void add(std::string path, std::string bytes);
  std::shared_ptr<const std::string> load(std::string_view path) override;

 private:
  std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> files_;
};

class TestApp {
 public:
  TestApp();
  ~TestApp();
  App& app();
  // Processes Qt events, posted UI tasks and due timers once.
  void run_pending();
  // Runs pending work until done() holds or the limit passes; returns done().
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct ElementInfo {
  Bounds bounds;
  Style style;           // as built (hover not applied)
  TextStyle text_style;  // inherited text style at the element
  bool hovered = false;
  std::string text;       // text elements
  std::string global_id;  // divs with an id
  Point center() const {
    return {bounds.left() + bounds.size.width / 2, bounds.top() + bounds.size.height / 2};
  }
};

class TestWindow {
 public:
  // The window has no resize band along its edges unless options give one (presses near the edges
  // reach the view); the size comes from `size`.
  template <Renderable T>
  TestWindow(TestApp& t, Size size, const Entity<T>& root, WindowOptions options = test_options())
      : TestWindow(
            t, size, [root](Window&, App&) { return AnyView(root); }, std::move(options)) {}
  TestWindow(TestApp& t, Size size, WindowRootBuilder root, WindowOptions options = test_options());
  static WindowOptions test_options() {
    WindowOptions o;
    o.resize_border = 0;
    return o;
  }
  ~TestWindow();

  Window& window() { return *window_; }
  // Draws when a redraw is pending (every event helper below ends with this); views render again
  // only where they changed (per-view caching).
  void draw_if_needed();
  // Renders every view again and draws (for tests that change what their views capture).
  void draw();
  void resize(Size s);
  // Times the view rendered in this window.
  std::uint64_t render_count(EntityId view) const { return window_->render_count(view); }

  // Lookup in the last frame: an element id matches the last part of a global id.
  std::optional<ElementInfo> find_by_id(const std::string& id);
  std::optional<ElementInfo> find_by_text(const std::string& text);
  std::vector<ElementInfo> find_all_by_text(const std::string& text);
  std::vector<std::string> all_texts();

  // Input.
  void mouse_down(Point p, MouseButton b = MouseButton::Left, Modifiers m = {});
  void mouse_up(Point p, MouseButton b = MouseButton::Left, Modifiers m = {});
  void mouse_move(Point p, bool left_pressed = false, Modifiers m = {});
  void click(Point p, MouseButton b = MouseButton::Left, Modifiers m = {});
  void drag(Point from, Point to, int steps = 4);
  void scroll_wheel(Point p, Point delta, bool in_lines = true, Modifiers m = {});
  // The window system says the pointer rests at p (as one over the window before it appeared);
  // no event is sent: the window asks until the first mouse event.
  void rest_pointer(Point p);
  // The pointer leaves the window.
  void mouse_leave();
  // Parses a keystroke ("ctrl-a", "shift-tab", "x"); printable keys also type their text. Returns
  // whether anything took it. A keystroke that does not parse fails the call (returns false).
  bool key(const std::string& keystroke);
  // Types text, one key event per character.
  void type(const std::string& text);
  // A key as the platform reports it: Qt's key code, the text it types and the X11 / xkb key code
  // (54 is the key of "c" on a US keyboard). Returns whether anything took it.
  bool native_key(int qt_key, Modifiers m, const std::string& text, std::uint32_t scan_code = 0);
  // Input method: a composition with its caret (UTF-16 offset in the composition), then a commit.
  void ime_preedit(const std::string& text, int cursor_utf16);
  void ime_commit(const std::string& text);
  std::optional<Bounds> ime_cursor_rectangle();
  // What the input method is told of the focused field: its hints (as Qt reports them) and the
  // surrounding text; nothing without a focused field.
  std::optional<InputHints> ime_hints();
  std::optional<std::string> ime_surrounding_text();

  // Rendering: paints the last frame's scene into the window's image (reused between calls). The
  // image keeps the scene it shows, so a render repaints only where the new scene paints otherwise
  // (ui/scene_damage.h).
  void render();
  // The next render paints the whole window, as the first one does (a frame as it cost before
  // damage tracking: benchmarks that compare against a full redraw).
  void invalidate_image();
  // The rectangles the last render repainted (the whole window for a first or resized one).
  const std::vector<Bounds>& last_repainted() const;
  // The first pixel where the image differs from the current scene painted whole into a new one.
  std::optional<Point> differs_from_full_paint();
  Rgba pixel(int x, int y);
  bool save_png(const std::string& path);
  Cursor cursor() const;
  // The window manager calls the window made (system move, resize, maximise).
  const WindowManagerCalls& window_manager_calls() const;

 private:
  struct Impl;
  TestApp& t_;
  Window* window_ = nullptr;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vy::ui
