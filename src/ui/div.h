// div(): the box of the element tree, with style, listeners and children.
//
//   div().id("tab-1").flex().items_center().gap(px(8)).p_x(px(12)).cursor_pointer()
//       .hover([](HoverStyle& h) { h.background = rgb(0x2a2a2a); })
//       .on_mouse_down(MouseButton::Left, cx.listener<MouseDownEvent>(
//           [](Self& self, const MouseDownEvent&, Window&, Context<Self>& cx) { ... }))
//       .child(svg("icons/file.svg").size(px(14)))
//       .child("main.rs");
//
// Mouse dispatch: the listeners of every element under the pointer run, topmost (last painted)
// first, so an element's listeners run before its ancestors'; an occluding element hides what lies
// beneath it (presses, hover and wheel). Window::stop_propagation ends the dispatch.
//
// Scrolling: overflow_y_scroll, overflow_x_scroll or overflow_scroll with an id (or track_scroll)
// makes a scroll container; its children, absolutely placed ones too, move with the offset, and its
// content is as wide and tall as its children and whatever of their descendants overflows them
// (no_wrap text keeps its natural width, so long lines make the content wider).
//
// Opacity fades the element and its subtree: folded into the colours of what the subtree paints,
// or, where parts of the subtree overlap each other (or the element's own shadow lies under its
// background), composited as one layer as CSS does.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/action.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/input.h"
#include "ui/scroll_handle.h"
#include "ui/small_vector.h"
#include "ui/styled.h"
#include "ui/view.h"

namespace vy::ui {

template <class E>
using Listener = std::function<void(const E&, Window&, App&)>;
using ActionListener = std::function<void(Window&, App&)>;
using AnyActionListener = std::function<void(const AnyAction&, Window&, App&)>;

struct DivListeners {
  std::vector<std::pair<MouseButton, Listener<MouseDownEvent>>> mouse_down;
  std::vector<std::pair<MouseButton, Listener<MouseUpEvent>>> mouse_up, mouse_up_out;
  std::vector<Listener<MouseMoveEvent>> mouse_move, drag_move;
  std::vector<Listener<MouseUpEvent>> drag_end;
  std::vector<Listener<ScrollWheelEvent>> scroll_wheel;
  std::vector<Listener<bool>> hover;
  std::vector<Listener<KeyDownEvent>> key_down;
  std::vector<std::pair<std::string, AnyActionListener>> actions;
};

class Div : public Element, public Styled<Div> {
 public:
  Div() = default;
  Div(Div&&) = default;
  Div& operator=(Div&&) = default;
  Div(const Div&) = delete;

  // Identity across frames (hover, scroll state, drags); unique among siblings' ids.
  Div&& id(std::string id) {
    id_ = std::move(id);
    return std::move(*this);
  }
  Div&& key_context(std::string context) {
    key_context_ = std::move(context);
    return std::move(*this);
  }
  // Pressing the element focuses the handle; the element is on the focus path while it has focus.
  Div&& track_focus(const FocusHandle& h) {
    focus_ = h;
    return std::move(*this);
  }
  Div&& track_scroll(const ScrollHandle& h) {
    scroll_ = h;
    return std::move(*this);
  }
  // Hides everything painted before it from the pointer (a modal backdrop).
  Div&& occlude() {
    occlude_ = true;
    return std::move(*this);
  }
  // A frameless window's caption: a left press on it that no element above it takes moves the
  // window, a double press maximises or restores it.
  Div&& window_caption() {
    caption_ = true;
    return std::move(*this);
  }

  // Press and release over the element.
  Div&& on_mouse_down(MouseButton b, Listener<MouseDownEvent> f) {
    edit_listeners().mouse_down.emplace_back(b, std::move(f));
    return std::move(*this);
  }
  Div&& on_mouse_up(MouseButton b, Listener<MouseUpEvent> f) {
    edit_listeners().mouse_up.emplace_back(b, std::move(f));
    return std::move(*this);
  }
  // A release anywhere outside the element.
  Div&& on_mouse_up_out(MouseButton b, Listener<MouseUpEvent> f) {
    edit_listeners().mouse_up_out.emplace_back(b, std::move(f));
    return std::move(*this);
  }
  // Movement over the element.
  Div&& on_mouse_move(Listener<MouseMoveEvent> f) {
    edit_listeners().mouse_move.push_back(std::move(f));
    return std::move(*this);
  }
  // The pointer came over the element (true) or left it (false), the window included; needs an id.
  // Runs before the movement's mouse-move listeners.
  Div&& on_hover(Listener<bool> f) {
    edit_listeners().hover.push_back(std::move(f));
    return std::move(*this);
  }
  // A drag that began with a left press on this element (needs an id): every move while the button
  // is held, wherever the pointer is, and the left release wherever it happens.
  Div&& on_drag_move(Listener<MouseMoveEvent> f) {
    edit_listeners().drag_move.push_back(std::move(f));
    return std::move(*this);
  }
  Div&& on_drag_end(Listener<MouseUpEvent> f) {
    edit_listeners().drag_end.push_back(std::move(f));
    return std::move(*this);
  }
  Div&& on_scroll_wheel(Listener<ScrollWheelEvent> f) {
    edit_listeners().scroll_wheel.push_back(std::move(f));
    return std::move(*this);
  }
  // Keys while the element is on the focus path that no binding and no focused field took; runs
  // deepest first until a listener calls Window::stop_propagation.
  Div&& on_key_down(Listener<KeyDownEvent> f) {
    edit_listeners().key_down.push_back(std::move(f));
    return std::move(*this);
  }
  // An action dispatched along the focus path, by name ("vy_text_input::Submit") or by type
  // (ui/action.h); cx.listener<A>(...) turns an entity method into the typed listener.
  Div&& on_action(std::string name, ActionListener f) {
    edit_listeners().actions.emplace_back(
        std::move(name), [f = std::move(f)](const AnyAction&, Window& w, App& app) { f(w, app); });
    return std::move(*this);
  }
  template <ActionType A>
  Div&& on_action(Listener<A> f) {
    edit_listeners().actions.emplace_back(
        std::string(A::action_name), [f = std::move(f)](const AnyAction& a, Window& w, App& app) {
          if (const A* payload = a.payload<A>()) f(*payload, w, app);
        });
    return std::move(*this);
  }

  Div&& child(AnyElement e) {
    if (e) children_.push_back(std::move(e));
    return std::move(*this);
  }
  template <Renderable T>
  Div&& child(const Entity<T>& view) {
    children_.emplace_back(ViewElement(AnyView(view)));
    return std::move(*this);
  }
  Div&& children(std::vector<AnyElement> list) {
    for (auto& e : list) child(std::move(e));
    return std::move(*this);
  }
  template <class F>
  Div&& when(bool condition, F f) {
    if (condition) f(*this);
    return std::move(*this);
  }

  // Element phases.
  void build(Window& window) override;
  LayoutNode& node() override { return node_; }
  void prepaint(Window& window) override;
  void paint(Window& window) override;
  // Its box and shadows, then (within its clip, when it clips) its children.
  bool paints_within(const Bounds& clip) const override;
  void visit(ElementVisitor& v) const override;

  // Introspection (tests, window dispatch).
  const std::optional<std::string>& element_id() const { return id_; }
  const std::string& global_id() const { return global_id_; }
  const Style& computed_style() const { return style_; }
  const TextStyle& text_style() const { return text_style_; }
  const Bounds& bounds() const { return node_.bounds; }
  bool hovered() const { return hovered_; }
  const DivListeners& listeners() const { return listeners_ ? *listeners_ : no_listeners(); }
  const std::optional<std::string>& context() const { return key_context_; }
  const FocusHandle& focus() const { return focus_; }
  const std::optional<ScrollHandle>& scroll() const { return scroll_; }
  std::span<const AnyElement> child_elements() const { return children_; }
  bool occludes() const { return occlude_; }
  bool is_window_caption() const { return caption_; }
  // The view whose element tree holds this element.
  EntityId view_id() const { return view_id_; }
  // Whether a press with the button would reach a listener, a focus handle or a drag here.
  bool takes_press(MouseButton b) const;

  Style& style_ref() { return style_; }

 private:
  Style style_;
  std::optional<std::string> id_, key_context_;
  std::string global_id_;
  FocusHandle focus_;
  std::optional<ScrollHandle> scroll_;
  bool occlude_ = false;
  bool caption_ = false;
  std::unique_ptr<DivListeners> listeners_;  // most elements have none
  DivListeners& edit_listeners() {
    if (!listeners_) listeners_ = std::make_unique<DivListeners>();
    return *listeners_;
  }
  static const DivListeners& no_listeners() {
    static const DivListeners none;
    return none;
  }
  SmallVector<AnyElement, 2> children_;
  LayoutNode node_;
  TextStyle text_style_;
  EntityId view_id_ = 0;
  bool hovered_ = false;
  int hitbox_ = -1;

  bool paint_overlaps() const;
};

inline Div div() {
  return Div();
}

}  // namespace vy::ui
