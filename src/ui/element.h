// Elements: what a view's render returns. Each frame the window runs
//   build     expands child views and hands the inherited text style down (Window::text_style);
//   layout    our flexbox engine over the elements' layout nodes;
//   prepaint  registers hitboxes (for hover and mouse dispatch) with final bounds;
//   paint     writes the scene; a container skips the paint of a child that shows nothing inside
//             the clip (Element::paints_within), so what lies outside the view costs no painting.
// A view that did not change since the last frame keeps its elements (and their layout): build and
// layout skip it, prepaint and paint run over it again (view.h). Custom elements derive from
// CustomElement.
#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "ui/layout.h"
#include "ui/style.h"

namespace vy::ui {

class Window;
class App;
class ElementVisitor;

class Element {
 public:
  virtual ~Element() = default;
  // A frame makes and drops elements by the thousand: their blocks are recycled per thread
  // (element_pool.cpp) rather than taken from and given back to malloc each time.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, std::align_val_t align);
  static void operator delete(void* p, std::size_t size);
  static void operator delete(void* p, std::size_t size, std::align_val_t align);
  virtual void build(Window& window) = 0;
  virtual LayoutNode& node() = 0;
  virtual void prepaint(Window& window) = 0;
  virtual void paint(Window& window) = 0;
  virtual void visit(ElementVisitor& v) const = 0;
  // Floating layers (overlay.h) take no part in their parent's layout.
  virtual bool is_layer() const { return false; }
  // Whether painting the element may show anything inside `clip` (window coordinates) or do
  // anything besides painting; a container leaves out the paint of a child that answers no.
  // Elements that cannot tell (custom painting, which may also take the typing) answer yes.
  virtual bool paints_within(const Bounds& /*clip*/) const { return true; }
  // Where the parent keeps a pointer to this element's layout node (a child view's node changes
  // when only the child renders again).
  virtual void set_layout_slot(LayoutNode** /*slot*/) {}
};

// Owns one element; built from any element by value (the builder is consumed).
class AnyElement {
 public:
  AnyElement() = default;
  template <class E>
  requires std::derived_from<std::decay_t<E>, Element> AnyElement(E&& e)
      : ptr_(std::make_unique<std::decay_t<E>>(std::move(e))) {}
  AnyElement(const char* text);
  AnyElement(std::string text);
  AnyElement(std::unique_ptr<Element> p) : ptr_(std::move(p)) {}
  Element* get() const { return ptr_.get(); }
  Element* operator->() const { return ptr_.get(); }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  std::unique_ptr<Element> ptr_;
};

class Div;
class TextElement;

// Read-only walk over the last frame's elements (tests, debugging); the content of a lazy box out
// of view (layout.h) is not walked.
class ElementVisitor {
 public:
  virtual ~ElementVisitor() = default;
  virtual void enter_div(const Div&) {}
  virtual void leave_div(const Div&) {}
  virtual void text(const TextElement&) {}
  virtual void other(const Element&, const Bounds&) {}
};

// Base for elements that lay out, prepaint and paint themselves (the code input's text, the map).
class CustomElement : public Element {
 public:
  Style style;

 protected:
  // Set style.layout (sizes); runs during build with the inherited text style current.
  virtual void request_layout(Window&, App&) {}
  virtual void prepaint(const Bounds&, Window&, App&) {}
  virtual void paint(const Bounds&, Window&, App&) = 0;

 public:
  void build(Window& window) final;
  LayoutNode& node() final { return node_; }
  void prepaint(Window& window) final;
  void paint(Window& window) final;
  void visit(ElementVisitor& v) const override { v.other(*this, node_.bounds); }

 protected:
  LayoutNode node_;
  TextStyle text_style_;  // inherited text style at build
};

}  // namespace vy::ui
