// Floating layers: painted after the window's content and above it, hit-tested before it, laid out
// against the window rather than inside their parent. They are children of the element they belong
// to (so their ids, text style and focus path are that element's) but take no part in its layout.
//
// overlay(content): a box anchored to its parent element's bounds (a menu under its button), or to
// a window point (a context menu at the pointer):
//
//   div().id("model-button").child("Model").when(open, [&](Div& d) {
//     d.child(overlay(div().flex_col().bg(surface).child(menu_rows))
//                 .attach(Corner::BottomLeft)
//                 .offset({0, 4})
//                 .on_dismiss([e = cx.weak_entity()](Window&, App& app) { /* close it */ }));
//   });
//
// The box takes its content's size (at most the window's). attach names the anchor corner it hangs
// from: BottomLeft puts the box under the anchor, left edges aligned; TopRight above it, right
// edges aligned. On an axis where the box would leave the window it flips to the anchor's other
// side (or edge), and is then kept inside the window. on_dismiss runs on a press outside both the
// box and its anchor; the press then goes on to what lies under it.
//
// modal_layer(content): the whole window covered by a backdrop that takes every press, hover and
// wheel below it; the content is centred above the backdrop, and a press on the backdrop (outside
// the content) runs on_backdrop_press. While the focus lies outside a modal layer, keys stop at it.
//
//   root.child(modal_layer(card).backdrop(rgba(0x0f172088)).on_backdrop_press(close_top_modal));
#pragma once

#include <functional>
#include <optional>

#include "ui/div.h"
#include "ui/element.h"

namespace vy::ui {

class FloatingLayer : public Element {
 public:
  bool is_layer() const override { return true; }
  // Registers with the window; the layer is prepainted and painted after the content.
  void prepaint(Window& window) override;
  void paint(Window&) override {}
  bool paints_within(const Bounds&) const override { return false; }
  // Lays the layer out and prepaints it; the window's div stack holds the layer's ancestors.
  virtual void prepaint_layer(Window& window) = 0;
  virtual void paint_layer(Window& window) = 0;
  // A press at p: dismiss when it lies outside. Returns whether the layer was dismissed.
  virtual bool dismiss_if_outside(Point /*p*/, Window&, App&) { return false; }
  const TextStyle& inherited_text_style() const { return inherited_; }

 protected:
  TextStyle inherited_;
};

class Overlay : public FloatingLayer {
 public:
  explicit Overlay(Div content) : content_(std::move(content)) {}
  Overlay(Overlay&&) = default;

  Overlay&& attach(Corner anchor_corner) {
    corner_ = anchor_corner;
    return std::move(*this);
  }
  // Moves the box away from the anchor (x to the right, y away from it), flipped with the box.
  Overlay&& offset(Point p) {
    offset_ = p;
    return std::move(*this);
  }
  // Anchors to a window point instead of the parent element.
  Overlay&& position(Point p) {
    position_ = p;
    return std::move(*this);
  }
  Overlay&& on_dismiss(std::function<void(Window&, App&)> f) {
    dismiss_ = std::move(f);
    return std::move(*this);
  }

  void build(Window& window) override;
  LayoutNode& node() override { return content_.node(); }
  void visit(ElementVisitor& v) const override { content_.visit(v); }
  void prepaint_layer(Window& window) override;
  void paint_layer(Window& window) override;
  bool dismiss_if_outside(Point p, Window& window, App& app) override;

  // Where the box went in the last frame (tests).
  const Bounds& bounds() const { return content_.bounds(); }

 private:
  Bounds anchor_bounds() const;
  Div content_;
  Div* parent_ = nullptr;
  Corner corner_ = Corner::BottomLeft;
  Point offset_;
  std::optional<Point> position_;
  std::function<void(Window&, App&)> dismiss_;
};

class ModalLayer : public FloatingLayer {
 public:
  explicit ModalLayer(AnyElement content);
  ModalLayer(ModalLayer&&) = default;

  ModalLayer&& backdrop(Rgba color) {
    backdrop_color_ = color;
    return std::move(*this);
  }
  ModalLayer&& on_backdrop_press(std::function<void(Window&, App&)> f) {
    on_backdrop_ = std::move(f);
    return std::move(*this);
  }

  void build(Window& window) override;
  LayoutNode& node() override { return root_.node(); }
  void visit(ElementVisitor& v) const override { root_.visit(v); }
  void prepaint_layer(Window& window) override;
  void paint_layer(Window& window) override;

 private:
  AnyElement content_;
  Div root_;
  Rgba backdrop_color_ = rgba(0x00000066);
  std::function<void(Window&, App&)> on_backdrop_;
};

inline Overlay overlay(Div content) {
  return Overlay(std::move(content));
}
inline ModalLayer modal_layer(AnyElement content) {
  return ModalLayer(std::move(content));
}

}  // namespace vy::ui
