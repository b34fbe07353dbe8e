// text("...") and plain strings as children: a paragraph in the inherited text style, wrapped at
// the width of its box; a word wider than the box is cut. As a flex item its automatic minimum
// width is its longest word (as CSS): give it min_w(px(0)) or overflow_hidden() to let it shrink
// below that. With the no_wrap text style it keeps its natural width (and min-content width).
// With the truncate style (Styled::truncate) it stays on one line too, but may shrink down to the
// width of "…": where its box is narrower than the text, it paints the characters that fit with
// "…" after them.
//
// Styled runs inside one paragraph (a chat message with code spans and bold words) wrap as one
// text; byte ranges take a highlight over the inherited style:
//
//   text("Run `make` now").highlight(4, 10, {.family = "Menlo", .background = rgb(0x2b2d31)})
//                         .highlight(11, 14, {.weight = 700});
//
// The text is shaped once per element (each line between "\n" once): measuring, wrapping at any
// width and painting reuse that shaping.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.h"
#include "ui/paragraph.h"
#include "ui/text.h"

namespace vy::ui {

// Unset fields keep the inherited style; designated initializers name what changes.
struct HighlightStyle {
  std::optional<Rgba> color{};
  std::optional<int> weight{};
  std::optional<std::string> family{};
  std::optional<bool> italic{};
  std::optional<Rgba> background{};
  bool underline = false;
  bool strikethrough = false;
};

class TextElement : public Element {
 public:
  explicit TextElement(std::string text) : text_(std::move(text)) {}
  // Bytes [start, end) of the text in the highlight's style; later highlights win where they meet.
  TextElement&& highlight(std::size_t start, std::size_t end, HighlightStyle style) {
    highlights_.push_back({start, end, std::move(style)});
    return std::move(*this);
  }

  void build(Window& window) override;
  LayoutNode& node() override { return node_; }
  void prepaint(Window&) override {}
  void paint(Window& window) override;
  bool paints_within(const Bounds& clip) const override;
  void visit(ElementVisitor& v) const override { v.text(*this); }

  const std::string& text() const { return text_; }
  const Bounds& bounds() const { return node_.bounds; }
  const TextStyle& text_style() const { return style_; }
  bool paints_backgrounds() const;
  // The visual lines of the last layout (tests).
  const ParagraphLines& lines() const;
  // Whether the last layout cut the text with "…" (truncate style only).
  bool truncated() const;

 private:
  struct Highlight {
    std::size_t start, end;
    HighlightStyle style;
  };
  const Paragraph& paragraph();
  const ShapedLine& ellipsis();
  void paint_cut_line(Window& window, const std::shared_ptr<ShapedLine>& line, Point origin,
                      std::optional<Rgba> color);
  std::vector<TextRun> runs() const;
  std::optional<float> wrap_width(float box_width) const;

  std::string text_;
  std::vector<Highlight> highlights_;
  LayoutNode node_;
  TextStyle style_;
  float font_px_ = 14, line_px_ = 18;
  TextSystem* text_system_ = nullptr;
  std::optional<Paragraph> paragraph_;
  std::shared_ptr<ShapedLine> ellipsis_;
  // Where the last cut line was cut, for the box width it was cut at: a kept element painted
  // again at the same width cuts it without measuring the line again.
  struct Cut {
    std::shared_ptr<ShapedLine> line;  // held, so no other line can come to its address
    float width = 0;
    std::size_t at = 0;  // the bytes painted before "…"
    float x = 0;         // where "…" goes
  };
  std::optional<Cut> cut_;
};

inline TextElement text(std::string s) {
  return TextElement(std::move(s));
}

}  // namespace vy::ui
