// svg(path): an icon from the asset source, its "currentColor" painted in the text colour
// (inherited, or set with text_color on the element). img(path): a PNG or JPEG scaled to the
// element's box.
#pragma once

#include <string>

#include "ui/element.h"
#include "ui/styled.h"

namespace vy::ui {

class SvgElement : public Element, public Styled<SvgElement> {
 public:
  explicit SvgElement(std::string path) : path_(std::move(path)) {}
  void build(Window& window) override;
  LayoutNode& node() override { return node_; }
  void prepaint(Window&) override {}
  void paint(Window& window) override;
  bool paints_within(const Bounds& clip) const override { return node_.bounds.overlaps(clip); }
  void visit(ElementVisitor& v) const override { v.other(*this, node_.bounds); }
  Style& style_ref() { return style_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  Style style_;
  LayoutNode node_;
  Rgba color_;
};

class ImgElement : public Element, public Styled<ImgElement> {
 public:
  explicit ImgElement(std::string path) : path_(std::move(path)) {}
  void build(Window& window) override;
  LayoutNode& node() override { return node_; }
  void prepaint(Window&) override {}
  void paint(Window& window) override;
  bool paints_within(const Bounds& clip) const override { return node_.bounds.overlaps(clip); }
  void visit(ElementVisitor& v) const override { v.other(*this, node_.bounds); }
  Style& style_ref() { return style_; }

 private:
  std::string path_;
  Style style_;
  LayoutNode node_;
};

inline SvgElement svg(std::string path) {
  return SvgElement(std::move(path));
}
inline ImgElement img(std::string path) {
  return ImgElement(std::move(path));
}

}  // namespace vy::ui
