// A window: renders its root view each frame (build, layout, prepaint, paint into a scene),
// tracks hover, focus and drags, and dispatches mouse, wheel, key and input-method events.
//
// Frames: request_redraw paints again and renders only the views that changed (view.h); refresh
// renders every view again. A frame paints the window's content, then its floating layers
// (overlay.h) in the order they were met, each above the ones before.
//
// Frameless windows: a left press within options().resize_border of an edge or corner starts a
// system resize from there (the pointer shows the resize cursor over the band), and a press on a
// caption region (Div::window_caption) that no element above it takes starts a system move; a
// double press on it maximises or restores the window.
//
// Everything here runs on the UI thread; event dispatch checks it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/action.h"
#include "ui/app.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/input.h"
#include "ui/input_handler.h"
#include "ui/platform.h"
#include "ui/scene.h"
#include "ui/scroll_handle.h"
#include "ui/subscription.h"
#include "ui/view.h"

namespace vy::ui {

class Div;
class FloatingLayer;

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
  const PlatformWindow* platform_window() const { return platform_.get(); }
  void set_root(AnyView root);
  Size viewport_size() const;
  float rem_size() const { return 16.f; }

  // ---- Frames ----
  // Paints again at the next frame; views render again only where they changed.
  void request_redraw();
  // Renders every view again at the next frame (state outside entities changed).
  void refresh();
  // The entity notified (App::notify): the views that are it or read it render again at the next
  // frame. Returns whether this window shows any of them.
  bool invalidate_entity(EntityId id);
  // Lays the view out again at the next frame without rendering it (its scroll offset changed).
  void invalidate_layout(EntityId view);
  // Runs `check` at the start of every frame, before any view renders; when it returns true every
  // view renders again in that frame. For state outside entities that many views draw: a change
  // made by one view's handler reaches the others in the frame that handler asked for.
  Subscription before_frame(std::function<bool(Window&)> check);
  // Runs `done` each time the platform has painted a frame of this window, as its paint ends.
  Subscription after_paint(std::function<void(Window&)> done);
  // Called by the platform once it has painted scene() (runs the after_paint callbacks).
  void frame_painted();
  bool needs_redraw() const { return dirty_; }
  // Renders the root view into scene(); also done by the platform on every repaint.
  void draw();
  const Scene& scene() const { return scene_; }
  // The last frame's elements (tests and tools).
  const Element* root_element() const { return root_view_.get(); }
  std::uint64_t frame_count() const { return frame_; }
  // How many times the view has rendered in this window (tests of per-view caching).
  std::uint64_t render_count(EntityId view) const;

  // ---- Events from the platform (or a test); positions are in window coordinates ----
  void dispatch_mouse_down(const MouseDownEvent& e);
  void dispatch_mouse_up(const MouseUpEvent& e);
  void dispatch_mouse_move(const MouseMoveEvent& e);
  // The pointer left the window: nothing is hovered any more.
  void dispatch_mouse_leave();
  void dispatch_scroll_wheel(const ScrollWheelEvent& e);
  // Returns whether a binding, a key listener or the text-input handler took the key.
  bool dispatch_key_down(const KeyDownEvent& e);
  // Runs the action's listeners along the focus path, deepest first; returns whether one ran.
  bool dispatch_action(const AnyAction& action);
  // A registered action by name, with its default payload; false for unknown names.
  bool dispatch_action(std::string_view name);
  template <ActionType A>
  bool dispatch_action(A action) {
    return dispatch_action(AnyAction(std::move(action)));
  }
  // Inside a listener: stops the current mouse dispatch from reaching further elements.
  void stop_propagation() { propagation_stopped_ = true; }
  Point mouse_position() const { return mouse_; }

  // ---- Focus ----
  // Changing focus renders every view again (views show focus: carets, rings).
  void focus(const FocusHandle& h);
  void blur();
  std::uint64_t focused_id() const { return focused_; }
  // The handle of the element that had the focus in the last frame; empty when none did.
  FocusHandle focused_handle() const;
  // Key contexts on the current focus path, outermost first. While a modal layer is shown and the
  // focus lies outside it, the path ends at the modal layer: keys do not reach what it covers.
  std::vector<std::string> context_stack() const;

  // Cursor shown regardless of the element under the pointer (during a resize drag).
  void set_cursor_override(std::optional<Cursor> c);
  Cursor current_cursor() const { return cursor_; }

  // ---- Window chrome ----
  void start_window_move();
  void start_window_resize(ResizeEdge edge);
  void minimize();
  void toggle_maximize();
  bool is_maximized() const;
  // Closes the window, asking nothing.
  void close();
  // A close the user asked for (a close button of the window's own): closes unless the close
  // guard keeps the window open.
  void request_close();
  // Decides every close the user asks for, the window manager's included: false keeps the window
  // open (the guard may close it later with close()). Without a guard the window closes.
  void set_close_guard(std::function<bool()> guard) { close_guard_ = std::move(guard); }
  // Asks the close guard; the platform calls it before a close the window manager asks for.
  bool close_allowed();
  // The resize band under a point of a frameless, restored window.
  std::optional<ResizeEdge> resize_edge_at(Point p) const;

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
  // Opacity is folded into the colours of what is painted inside (fade); a faded subtree whose
  // parts overlap is composited as one layer instead (layer gives what it may paint).
  void push_opacity(float o, std::optional<Bounds> layer);
  void pop_opacity();
  float current_opacity() const { return opacity_; }
  Rgba fade(Rgba c) const { return c.with_alpha(c.a * opacity_); }
  // Primitives added with the paint_ calls take the current opacity; those added to scene_mut()
  // directly are painted as given.
  Scene& scene_mut() { return scene_; }
  void paint_quad(QuadPrim q);
  void paint_shadow(const Bounds& box, const Corners& radii, BoxShadow shadow);
  // Paints bytes [start, end) of a shaped line with its left edge at origin.x.
  void paint_line(const std::shared_ptr<ShapedLine>& line, Point origin, float line_height,
                  std::optional<Rgba> color = std::nullopt, std::size_t start = 0,
                  std::size_t end = std::string::npos);
  // Registers the field as the text-input handler when h has focus.
  void handle_input(const FocusHandle& h, std::shared_ptr<TextInputHandler> handler,
                    const Bounds& bounds);
  void note_focus_path();

  // Build context of elements built outside the build phase (rows of virtual lists, laid out and
  // built during layout): what build would have seen at the element that builds them.
  struct BuildContext {
    TextStyle text_style;
    std::string id_scope;
    EntityId view = 0;
    Div* parent = nullptr;
  };
  BuildContext build_context() const;
  class LateBuild {
   public:
    LateBuild(Window& w, const BuildContext& context);
    ~LateBuild();
    LateBuild(const LateBuild&) = delete;
    LateBuild& operator=(const LateBuild&) = delete;

   private:
    Window& w_;
    std::vector<TextStyle> text_styles_;
    std::vector<std::string> id_stack_;
    std::vector<EntityId> view_stack_;
    std::vector<Div*> div_stack_;
    std::vector<ViewElement*>* collector_;
    std::vector<EntityId>* reads_;
    bool late_;
  };
  EntityId current_view() const { return view_stack_.empty() ? 0 : view_stack_.back(); }

  // Floating layers register during prepaint; the window lays them out, prepaints and paints them
  // after the content, in order.
  void defer_layer(FloatingLayer* layer);
  // A modal layer prepainted now (during its deferred prepaint): it takes the focus path of the
  // keys while the focus lies outside it.
  void note_modal_layer(Div* root);
  // The ancestors (outermost first) recorded with the layer now being prepainted or painted.
  const std::vector<Div*>& layer_path() const { return div_stack_; }

  // ---- View records (view.h) ----
  struct ViewRecord {
    AnyElement element;
    TextStyle inherited;
    std::vector<EntityId> reads;       // entities its last render read or updated
    std::vector<ViewElement*> nested;  // the child views met while building its element
    EntityId host = 0;                 // built inside virtual content: the view that built it
    bool dirty = true;                 // render again
    bool layout_dirty = false;         // lay out again
    std::uint64_t seen_frame = 0;
    std::uint64_t renders = 0;
  };
  ViewRecord& view_record(EntityId id) { return views_[id]; }
  ViewRecord* find_view_record(EntityId id) {
    auto it = views_.find(id);
    return it == views_.end() ? nullptr : &it->second;
  }
  bool refreshing() const { return refreshing_; }
  bool building_late() const { return late_build_; }
  std::vector<ViewElement*>* nested_collector() const { return nested_collector_; }
  std::vector<ViewElement*>* set_nested_collector(std::vector<ViewElement*>* c) {
    std::swap(c, nested_collector_);
    return c;
  }
  void push_view_scope(EntityId view);
  void pop_view_scope();

 private:
  struct Hitbox {
    Bounds bounds;
    Div* div;
    bool occlude;
  };
  struct Layer {
    FloatingLayer* layer;
    std::vector<Div*> path;  // ancestors of the layer element
  };
  void update_hover();
  // Runs the hover listeners of the elements the pointer came over or left since the last call.
  void report_hover_changes();
  void update_cursor();
  Div* find_div(const std::string& global_id) const;
  std::vector<Div*> focus_path() const;
  std::vector<Div*> hovered_divs() const;
  void dismiss_layers_outside(Point p);
  bool start_chrome_action(const MouseDownEvent& e, const std::vector<Div*>& targets);
  void prepaint_layers();
  void paint_layers();

  App& app_;
  WindowOptions options_;
  std::unique_ptr<PlatformWindow> platform_;
  AnyView root_;
  std::unique_ptr<ViewElement> root_view_;
  Scene scene_;
  bool dirty_ = true;
  bool drawing_ = false;
  bool refresh_all_ = true;
  bool refreshing_ = false;
  std::uint64_t frame_ = 0;

  std::vector<TextStyle> text_styles_;
  std::vector<std::string> id_stack_;
  std::vector<EntityId> view_stack_;
  std::vector<Div*> div_stack_;
  std::vector<Bounds> clips_;
  std::vector<std::pair<float, bool>> opacities_;  // the fold before each push, and its layer
  float opacity_ = 1.f;
  std::unordered_map<std::string, ScrollHandle> scroll_states_;
  std::unordered_map<EntityId, ViewRecord> views_;
  std::vector<ViewElement*>* nested_collector_ = nullptr;
  bool late_build_ = false;

  std::vector<Hitbox> hitboxes_;
  std::vector<int> hovered_;                 // hitbox indices, topmost first
  std::vector<std::string> hover_reported_;  // ids of hovered elements with hover listeners
  Point mouse_{-1e6f, -1e6f};
  bool pointer_seen_ = false;  // an event has told where the pointer is
  bool left_pressed_ = false;
  std::vector<std::string> drag_sources_;
  bool propagation_stopped_ = false;

  Registrations<bool(Window&)> frame_checks_;
  Registrations<void(Window&)> paint_observers_;

  std::vector<Layer> layers_;
  std::size_t layer_index_ = 0;  // the layer being prepainted or painted, 0 for the content
  Div* modal_root_ = nullptr;
  std::vector<Div*> modal_path_;

  std::uint64_t focused_ = 0;
  std::vector<Div*> focus_path_;
  std::shared_ptr<TextInputHandler> input_handler_;
  std::optional<Bounds> input_bounds_;
  std::optional<Cursor> cursor_override_;
  Cursor cursor_ = Cursor::Arrow;
  std::function<bool()> close_guard_;

  friend class Div;
};

}  // namespace vy::ui
