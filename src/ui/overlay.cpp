#include "ui/overlay.h"

#include <algorithm>

#include "ui/window.h"

namespace vy::ui {
namespace {

bool is_top(Corner c) {
  return c == Corner::TopLeft || c == Corner::TopRight;
}
bool is_left(Corner c) {
  return c == Corner::TopLeft || c == Corner::BottomLeft;
}

// Start of the box on one axis: after the anchor (below / right-aligned...) or before it, flipped
// when that side leaves [0, limit) and the other side leaves less of the box outside.
float place_axis(float anchor_start, float anchor_end, float size, float gap, bool before,
                 float limit) {
  auto outside = [&](float start) {
    return std::max(0.f, -start) + std::max(0.f, start + size - limit);
  };
  float preferred = before ? anchor_start - gap - size : anchor_end + gap;
  float other = before ? anchor_end + gap : anchor_start - gap - size;
  float start = outside(preferred) > 0 && outside(other) < outside(preferred) ? other : preferred;
  // Then kept inside the window where it fits.
  return std::max(0.f, std::min(start, limit - size));
}

// Horizontal alignment: left edges (or right edges) aligned, flipped the same way.
float align_axis(float anchor_start, float anchor_end, float size, float shift, bool start_aligned,
                 float limit) {
  auto outside = [&](float start) {
    return std::max(0.f, -start) + std::max(0.f, start + size - limit);
  };
  float preferred = start_aligned ? anchor_start + shift : anchor_end - size - shift;
  float other = start_aligned ? anchor_end - size - shift : anchor_start + shift;
  float start = outside(preferred) > 0 && outside(other) < outside(preferred) ? other : preferred;
  return std::max(0.f, std::min(start, limit - size));
}

}  // namespace

void FloatingLayer::prepaint(Window& window) {
  window.defer_layer(this);
}

void Overlay::build(Window& window) {
  inherited_ = window.text_style();
  parent_ = window.build_parent();
  content_.occlude();  // the box hides what it covers from the pointer
  content_.build(window);
}

Bounds Overlay::anchor_bounds() const {
  if (position_) return {*position_, {0, 0}};
  return parent_ ? parent_->bounds() : Bounds{};
}

void Overlay::prepaint_layer(Window& window) {
  Size viewport = window.viewport_size();
  Size size = fit_layout_root(content_.node(), viewport, window.rem_size());
  Bounds a = anchor_bounds();
  float y =
      place_axis(a.top(), a.bottom(), size.height, offset_.y, is_top(corner_), viewport.height);
  float x =
      align_axis(a.left(), a.right(), size.width, offset_.x, is_left(corner_), viewport.width);
  compute_layout_in(content_.node(), {x, y}, size.width, size.height, window.rem_size());
  content_.prepaint(window);
}

void Overlay::paint_layer(Window& window) {
  content_.paint(window);
}

bool Overlay::dismiss_if_outside(Point p, Window& window, App& app) {
  if (!dismiss_) return false;
  if (content_.bounds().contains(p)) return false;
  // A press on the anchor (the button that opened the menu) is the anchor's to handle.
  if (!position_ && anchor_bounds().contains(p)) return false;
  auto dismiss = dismiss_;
  dismiss(window, app);
  return true;
}

ModalLayer::ModalLayer(AnyElement content) : content_(std::move(content)) {}

void ModalLayer::build(Window& window) {
  inherited_ = window.text_style();
  auto on_backdrop = on_backdrop_;
  Div backdrop = div().absolute().inset(px(0)).bg(backdrop_color_).occlude();
  if (on_backdrop) {
    backdrop.on_mouse_down(MouseButton::Left, [on_backdrop](const MouseDownEvent&, Window& w,
                                                            App& app) { on_backdrop(w, app); });
  }
  // The content occludes the backdrop, so presses on it do not count as backdrop presses.
  root_ = div()
              .size_full()
              .relative()
              .child(std::move(backdrop))
              .child(div().absolute().inset(px(0)).flex().items_center().justify_center().child(
                  div().occlude().flex().flex_col().max_w(pct(100)).max_h(pct(100)).child(
                      std::move(content_))));
  root_.build(window);
}

void ModalLayer::prepaint_layer(Window& window) {
  Size viewport = window.viewport_size();
  compute_layout_in(root_.node(), {0, 0}, viewport.width, viewport.height, window.rem_size());
  window.note_modal_layer(&root_);
  root_.prepaint(window);
}

void ModalLayer::paint_layer(Window& window) {
  root_.paint(window);
}

}  // namespace vy::ui
