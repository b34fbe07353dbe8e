#include "ui/div.h"

#include <algorithm>
#include <cmath>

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

// What a faded subtree may paint: its boxes, its own shadows and some room for shadows below it.
Bounds opacity_extent(const LayoutNode& n, const std::vector<BoxShadow>& shadows) {
  Bounds acc = n.bounds;
  subtree_extent(n, acc);
  float pad = 32;
  for (const auto& s : shadows) {
    pad = std::max(pad, s.blur * 2 + std::abs(s.spread) +
                            std::max(std::abs(s.offset.x), std::abs(s.offset.y)));
  }
  return {{acc.left() - pad, acc.top() - pad},
          {acc.size.width + 2 * pad, acc.size.height + 2 * pad}};
}

}  // namespace

void Div::build(Window& window) {
  parent_ = window.build_parent();
  if (!parent_ && !window.root_div_) window.root_div_ = this;
  if (id_) global_id_ = window.push_element_id(*id_);
  node_.style = style_.layout;
  node_.resolve_scroll = nullptr;
  const auto& ls = style_.layout;
  bool scrolls = ls.overflow_y == Overflow::Scroll || ls.overflow_x == Overflow::Scroll;
  if (scrolls && !scroll_ && id_) scroll_ = window.scroll_state(global_id_);
  if (scrolls && scroll_) {
    auto st = scroll_->state();
    bool sx = ls.overflow_x == Overflow::Scroll, sy = ls.overflow_y == Overflow::Scroll;
    node_.resolve_scroll = [st, sx, sy](Size content, Size viewport) {
      st->max = {sx ? std::max(0.f, content.width - viewport.width) : 0.f,
                 sy ? std::max(0.f, content.height - viewport.height) : 0.f};
      if (st->pending_bottom) {
        st->offset.y = st->max.height;
        st->pending_bottom = false;
      }
      st->offset.x = std::clamp(st->offset.x, 0.f, st->max.width);
      st->offset.y = std::clamp(st->offset.y, 0.f, st->max.height);
      st->laid_out = true;
      return st->offset;
    };
  }
  window.push_text_style(style_.text);
  text_style_ = window.text_style();
  window.push_div(this);
  node_.children.clear();
  for (auto& c : children_) {
    c->build(window);
    node_.children.push_back(&c->node());
  }
  window.pop_div();
  window.pop_text_style();
  if (id_) window.pop_element_id();
}

void Div::prepaint(Window& window) {
  window.push_div(this);
  hitbox_ = window.register_hitbox(node_.bounds, this, occlude_);
  if (focus_ && focus_.id() == window.focused_id()) window.note_focus_path();
  const auto& ls = style_.layout;
  if (scroll_ && node_.resolve_scroll) {
    auto st = scroll_->state();
    Bounds inner = node_.bounds;
    float pl =
        ls.padding.left.resolve(inner.size.width, window.rem_size()).value_or(0) + ls.border.left;
    float pt =
        ls.padding.top.resolve(inner.size.width, window.rem_size()).value_or(0) + ls.border.top;
    float pr =
        ls.padding.right.resolve(inner.size.width, window.rem_size()).value_or(0) + ls.border.right;
    float pb = ls.padding.bottom.resolve(inner.size.width, window.rem_size()).value_or(0) +
               ls.border.bottom;
    st->viewport = {
        {inner.left() + pl, inner.top() + pt},
        {std::max(0.f, inner.size.width - pl - pr), std::max(0.f, inner.size.height - pt - pb)}};
    st->child_tops.clear();
    st->child_heights.clear();
    for (auto& c : children_) {
      if (c->node().style.position == Position::Absolute) continue;
      st->child_tops.push_back(c->node().bounds.top() - st->viewport.top() + st->offset.y);
      st->child_heights.push_back(c->node().bounds.size.height);
    }
  }
  bool clip = clips(ls);
  if (clip) window.push_clip(padding_box(node_.bounds, ls.border));
  for (auto& c : children_) c->prepaint(window);
  if (clip) window.pop_clip();
  window.pop_div();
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
  if (faded) window.push_opacity(opacity, opacity_extent(node_, style_.shadows));
  for (const auto& s : style_.shadows)
    window.scene_mut().add(ShadowPrim{node_.bounds, style_.radii, s});
  bool has_border =
      ls.border.top > 0 || ls.border.right > 0 || ls.border.bottom > 0 || ls.border.left > 0;
  if ((bg && !bg->transparent()) || (has_border && !border_color.transparent())) {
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
  for (auto& c : children_) c->paint(window);
  if (clip) window.pop_clip();
  window.pop_text_style();
  if (faded) window.pop_opacity();
}

void Div::visit(ElementVisitor& v) const {
  v.enter_div(*this);
  for (auto& c : children_) c->visit(v);
  v.leave_div(*this);
}

}  // namespace vy::ui
