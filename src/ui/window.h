// A window: renders its root view each frame (build, layout, prepaint, paint into a scene),
// tracks hover, focus and drags, and dispatches mouse, wheel, key and input-method events.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/app.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/input.h"
#include "ui/input_handler.h"
#include "ui/platform.h"
#include "ui/scene.h"
#include "ui/scroll_handle.h"
#include "ui/view.h"

namespace vy::ui {

class Div;

class Window {
 public:
  Window(App& app, const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  App& app() { return app_; }
  const WindowOptions& options() const { return options_; }
  void attach(std::unique_ptr<PlatformWindow> platform) { platform_ = std::move(platform); }
  PlatformWindow* platform_window() { return platform_.get(); }
  void set_root(AnyView root) { root_ = std::move(root); }
  Size viewport_size() const;
  float rem_size() const { return 16.f; }

  // Frames.
  void request_redraw();
  bool needs_redraw() const { return dirty_; }
  // Renders the root view into scene(); also done by the platform on every repaint.
  void draw();
  const Scene& scene() const { return scene_; }
  // The last frame's elements (tests and tools).
  const Element* root_element() const { return root_element_.get(); }

  // Events from the platform (or a test). Positions are in window coordinates.
  void dispatch_mouse_down(const MouseDownEvent& e);
  void dispatch_mouse_up(const MouseUpEvent& e);
  void dispatch_mouse_move(const MouseMoveEvent& e);
  void dispatch_scroll_wheel(const ScrollWheelEvent& e);
  // Returns whether a binding, a key listener or the text-input handler took the key.
  bool dispatch_key_down(const KeyDownEvent& e);
  // Runs the action's listeners along the focus path, deepest first; returns whether one ran.
  bool dispatch_action(const std::string& name);
  // Inside a listener: stops the current mouse dispatch from reaching further elements.
  void stop_propagation() { propagation_stopped_ = true; }
  Point mouse_position() const { return mouse_; }

  // Focus.
  void focus(const FocusHandle& h);
  void blur();
  std::uint64_t focused_id() const { return focused_; }
  // Key contexts on the current focus path, outermost first.
  std::vector<std::string> context_stack() const;

  // Cursor shown regardless of the element under the pointer (during a resize drag).
  void set_cursor_override(std::optional<Cursor> c);
  Cursor current_cursor() const { return cursor_; }

  // Window chrome.
  void start_window_move();
  void minimize();
  void toggle_maximize();
  bool is_maximized() const;
  void close();

  // The focused field's handler for this frame (registered during paint).
  TextInputHandler* input_handler() const { return input_handler_.get(); }
  std::optional<Bounds> input_handler_bounds() const { return input_bounds_; }

  // ---- For elements, during the frame phases ----
  const TextStyle& text_style() const { return text_styles_.back(); }
  float line_height() const { return text_style().line_height_px(rem_size()); }
  void push_text_style(const TextStyleRefinement& r);
  void push_text_style(const TextStyle& s) { text_styles_.push_back(s); }
  void pop_text_style() { text_styles_.pop_back(); }
  std::string push_element_id(const std::string& id);
  void pop_element_id() { id_stack_.pop_back(); }
  ScrollHandle scroll_state(const std::string& global_id);
  Div* build_parent() const { return div_stack_.empty() ? nullptr : div_stack_.back(); }
  void push_div(Div* d) { div_stack_.push_back(d); }
  void pop_div() { div_stack_.pop_back(); }
  int register_hitbox(const Bounds& b, Div* owner, bool occlude);
  bool hitbox_hovered(int index) const;
  Bounds clip() const { return clips_.back(); }
  void push_clip(const Bounds& b, const Corners& radii = {});
  void pop_clip();
  void push_opacity(float o, const Bounds& extent);
  void pop_opacity();
  Scene& scene_mut() { return scene_; }
  void paint_quad(QuadPrim q) { scene_.add(std::move(q)); }
  void paint_line(const std::shared_ptr<ShapedLine>& line, Point origin, float line_height);
  // Registers the field as the text-input handler when h has focus.
  void handle_input(const FocusHandle& h, std::shared_ptr<TextInputHandler> handler,
                    const Bounds& bounds);
  void note_focus_path();
  // Hover colours applied in paint.
  float current_opacity() const { return opacity_; }

 private:
  struct Hitbox {
    Bounds bounds;
    Div* div;
    bool occlude;
  };
  void update_hover();
  void update_cursor();
  Div* find_div(const std::string& global_id) const;
  std::vector<Div*> focus_path() const;

  App& app_;
  WindowOptions options_;
  std::unique_ptr<PlatformWindow> platform_;
  AnyView root_;
  AnyElement root_element_;
  Scene scene_;
  bool dirty_ = true;
  bool drawing_ = false;

  std::vector<TextStyle> text_styles_;
  std::vector<std::string> id_stack_;
  std::vector<Div*> div_stack_;
  std::vector<Bounds> clips_;
  std::vector<float> opacities_;
  float opacity_ = 1.f;
  std::unordered_map<std::string, ScrollHandle> scroll_states_;

  std::vector<Hitbox> hitboxes_;
  std::vector<int> hovered_;  // hitbox indices, topmost first
  Point mouse_{-1e6f, -1e6f};
  bool left_pressed_ = false;
  std::vector<std::string> drag_sources_;
  bool propagation_stopped_ = false;

  std::uint64_t focused_ = 0;
  std::vector<Div*> focus_path_;
  Div* root_div_ = nullptr;
  std::shared_ptr<TextInputHandler> input_handler_;
  std::optional<Bounds> input_bounds_;
  std::optional<Cursor> cursor_override_;
  Cursor cursor_ = Cursor::Arrow;

  friend class Div;
};

}  // namespace vy::ui
