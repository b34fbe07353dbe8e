// text("...") and plain strings as children: a paragraph in the inherited text style, wrapped at
// the width of its box; a word wider than the box is cut. As a flex item its automatic minimum
// width is its longest word (as CSS): give it min_w(px(0)) or overflow_hidden() to let it shrink
// below that.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/element.h"
#include "ui/text.h"

namespace vy::ui {

class TextElement : public Element {
 public:
  explicit TextElement(std::string text) : text_(std::move(text)) {}
  void build(Window& window) override;
  LayoutNode& node() override { return node_; }
  void prepaint(Window&) override {}
  void paint(Window& window) override;
  void visit(ElementVisitor& v) const override { v.text(*this); }

  const std::string& text() const { return text_; }
  const Bounds& bounds() const { return node_.bounds; }
  const TextStyle& text_style() const { return style_; }

 private:
  const WrappedText& lines_for(std::optional<float> width);
  std::string text_;
  LayoutNode node_;
  TextStyle style_;
  Font font_;
  float font_px_ = 14, line_px_ = 18;
  TextSystem* text_system_ = nullptr;
  WrappedText wrapped_;
  std::optional<float> wrapped_for_;
  std::optional<WrappedText> unwrapped_;  // the text at its natural width, for widths that fit it
};

inline TextElement text(std::string s) {
  return TextElement(std::move(s));
}

}  // namespace vy::ui
