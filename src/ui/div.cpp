#include "ui/div.h"

#include <algorithm>
#include <cmath>

#include "ui/image_elements.h"
#include "ui/text_element.h"
#include "ui/window.h"

namespace vy::ui {
namespace {

Bounds padding_box(const Bounds& b, const Edges<float>& border) {
  return {{b.left() + border.left, b.top() + border.top},
          {std::max(0.f, b.size.width - border.left - border.right),
           std::max(0.f, b.size.height - border.top - border.bottom)}};
}

bool clips(const LayoutStyle& s) {
  return s.overflow_x != Overflow::Visible || s.overflow_y != Overflow::Visible;
}

void unite(Bounds& acc, const Bounds& b) {
  float l = std::min(acc.left(), b.left()), t = std::min(acc.top(), b.top());
  float r = std::max(acc.right(), b.right()), btm = std::max(acc.bottom(), b.bottom());
  acc = {{l, t}, {r - l, btm - t}};
}

void subtree_extent(const LayoutNode& n, Bounds& acc) {
  unite(acc, n.bounds);
  for (const auto* c : n.children) subtree_extent(*c, acc);
}

// How far the shadows reach past the box on any side.
float shadow_reach(const std::vector<BoxShadow>& shadows) {
  float pad = 0;
  for (const auto& s : shadows) {
    pad = std::max(pad, s.blur * 2 + std::abs(s.spread) +
                            std::max(std::abs(s.offset.x), std::abs(s.offset.y)));
  }
  return pad;
}

Bounds outset(const Bounds& b, float pad) {
  return {{b.left() - pad, b.top() - pad}, {b.size.width + 2 * pad, b.size.height + 2 * pad}};
}

// What a faded subtree may paint: its boxes, its own shadows and some room for shadows below it.
Bounds opacity_extent(const LayoutNode& n, const std::vector<BoxShadow>& shadows) {
  Bounds acc = n.bounds;
  subtree_extent(n, acc);
  return outset(acc, std::max(32.f, shadow_reach(shadows)));
}

bool has_border(const LayoutStyle& ls) {
  return ls.border.top > 0 || ls.border.right > 0 || ls.border.bottom > 0 || ls.border.left > 0;
}

}  // namespace

void Div::build(Window& window) {
  view_id_ = window.current_view();
  if (id_) global_id_ = window.push_element_id(*id_);
  node_.style = style_.layout;
  const auto& ls = style_.layout;
  node_.scroll_x = ls.overflow_x == Overflow::Scroll;
  node_.scroll_y = ls.overflow_y == Overflow::Scroll;
  bool scrolls = node_.scroll_x || node_.scroll_y;
  if (scrolls && !scroll_ && id_) scroll_ = window.scroll_state(global_id_);
  node_.scroll = scrolls && scroll_ ? scroll_->state() : nullptr;
  window.push_text_style(style_.text);
  text_style_ = window.text_style();
  window.push_div(this);
  node_.children.clear();
  for (auto& c : children_) {
    c->build(window);
    if (!c->is_layer()) node_.children.push_back(&c->node());
  }
  // After the vector is complete: a child view swaps its node in when it alone renders again.
  std::size_t slot = 0;
  for (auto& c : children_) {
    if (!c->is_layer()) c->set_layout_slot(&node_.children[slot++]);
  }
  window.pop_div();
  window.pop_text_style();
  if (id_) window.pop_element_id();
}

bool Div::takes_press(MouseButton b) const {
  if (focus_) return true;
  const DivListeners& l = listeners();
  for (const auto& [button, f] : l.mouse_down) {
    if (button == b) return true;
  }
  return b == MouseButton::Left && (!l.drag_move.empty() || !l.drag_end.empty());
}

void Div::prepaint(Window& window) {
  window.push_div(this);
  hitbox_ = window.register_hitbox(node_.bounds, this, occlude_);
  if (focus_ && focus_.id() == window.focused_id()) window.note_focus_path();
  const auto& ls = style_.layout;
  if (node_.scroll) {
    // Layout set the viewport too, but a reused layout may have moved since.
    Bounds inner = node_.bounds;
    float rem = window.rem_size();
    float w = inner.size.width;
    float pl = ls.padding.left.resolve(w, rem).value_or(0) + ls.border.left;
    float pt = ls.padding.top.resolve(w, rem).value_or(0) + ls.border.top;
    float pr = ls.padding.right.resolve(w, rem).value_or(0) + ls.border.right;
    float pb = ls.padding.bottom.resolve(w, rem).value_or(0) + ls.border.bottom;
    node_.scroll->viewport = {
        {inner.left() + pl, inner.top() + pt},
        {std::max(0.f, inner.size.width - pl - pr), std::max(0.f, inner.size.height - pt - pb)}};
  }
  bool clip = clips(ls);
  if (clip) window.push_clip(padding_box(node_.bounds, ls.border));
  if (!node_.content_pending) {
    for (auto& c : children_) c->prepaint(window);
  }
  if (clip) window.pop_clip();
  window.pop_div();
}

// Whether folding the opacity into the colours would show parts of the subtree through each other:
// siblings whose subtrees overlap, a shadow under its own box, text or custom painting over
// backgrounds of their own. A child on top of its parent's background is not an overlap: folding
// shows the background through it only as much as the fade does anyway.
bool Div::paint_overlaps() const {
  bool paints_box = (style_.background && !style_.background->transparent()) ||
                    (has_border(style_.layout) && !style_.border_color.transparent());
  if (!style_.shadows.empty() && paints_box) return true;
  std::vector<Bounds> boxes;
  boxes.reserve(children_.size());
  for (const auto& c : children_) {
    if (c->is_layer()) continue;
    Element* e = c.get();
    if (auto* d = dynamic_cast<const Div*>(e)) {
      if (d->style_.opacity >= 1.f && d->paint_overlaps()) return true;
    } else if (auto* t = dynamic_cast<const TextElement*>(e)) {
      if (t->paints_backgrounds()) return true;
    } else if (!dynamic_cast<const SvgElement*>(e) && !dynamic_cast<const ImgElement*>(e)) {
      return true;  // custom painting: assume it layers its own parts
    }
    Bounds b = c->node().bounds;
    subtree_extent(c->node(), b);
    if (!b.empty()) boxes.push_back(b);
  }
  std::sort(boxes.begin(), boxes.end(),
            [](const Bounds& a, const Bounds& b) { return a.left() < b.left(); });
  constexpr float kTouch = 0.01f;  // boxes that share an edge do not overlap
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size() && boxes[j].left() < boxes[i].right() - kTouch;
         ++j) {
      if (boxes[j].top() < boxes[i].bottom() - kTouch &&
          boxes[i].top() < boxes[j].bottom() - kTouch) {
        return true;
      }
    }
  }
  return false;
}

bool Div::paints_within(const Bounds& clip) const {
  if (outset(node_.bounds, shadow_reach(style_.shadows)).overlaps(clip)) return true;
  if (node_.content_pending) return false;
  const Bounds inner =
      clips(style_.layout) ? padding_box(node_.bounds, style_.layout.border).intersect(clip) : clip;
  for (const auto& c : children_) {
    if (c->paints_within(inner)) return true;
  }
  return false;
}

void Div::paint(Window& window) {
  hovered_ = hitbox_ >= 0 && window.hitbox_hovered(hitbox_);
  std::optional<Rgba> bg = style_.background;
  Rgba border_color = style_.border_color;
  float opacity = style_.opacity;
  TextStyle ts = text_style_;
  if (hovered_ && style_.hover) {
    const auto& h = *style_.hover;
    if (h.background) bg = h.background;
    if (h.border_color) border_color = *h.border_color;
    if (h.text_color) ts.color = *h.text_color;
    if (h.opacity) opacity = *h.opacity;
  }
  const auto& ls = style_.layout;
  bool faded = opacity < 1.f;
  if (faded) {
    std::optional<Bounds> layer;
    if (paint_overlaps()) layer = opacity_extent(node_, style_.shadows);
    window.push_opacity(std::max(0.f, opacity), layer);
  }
  for (const auto& s : style_.shadows) window.paint_shadow(node_.bounds, style_.radii, s);
  if ((bg && !bg->transparent()) || (has_border(ls) && !border_color.transparent())) {
    window.paint_quad(QuadPrim{node_.bounds, bg, ls.border, border_color, style_.radii});
  }
  // Inherit colour changes made by an ancestor's hover.
  const TextStyle& inherited = window.text_style();
  if (!style_.text.color && !(hovered_ && style_.hover && style_.hover->text_color)) {
    ts.color = inherited.color;
  }
  window.push_text_style(ts);
  bool clip = clips(ls);
  if (clip) window.push_clip(padding_box(node_.bounds, ls.border), style_.radii);
  const Bounds visible = window.clip();
  if (!node_.content_pending) {
    for (auto& c : children_) {
      if (c->paints_within(visible)) c->paint(window);
    }
  }
  if (clip) window.pop_clip();
  window.pop_text_style();
  if (faded) window.pop_opacity();
}

void Div::visit(ElementVisitor& v) const {
  v.enter_div(*this);
  // Content put off by lazy layout has no place this frame.
  if (!node_.content_pending) {
    for (auto& c : children_) c->visit(v);
  }
  v.leave_div(*this);
}

}  // namespace vy::ui
