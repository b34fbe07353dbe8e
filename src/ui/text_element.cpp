#include "ui/text_element.h"

#include <algorithm>

#include "ui/window.h"

namespace vy::ui {
namespace {

constexpr const char* kEllipsis = "…";
constexpr float kTruncateSlack = 0.5f;  // layout widths are rounded: a text that fits is not cut

}  // namespace

AnyElement::AnyElement(const char* text) : ptr_(std::make_unique<TextElement>(text)) {}
AnyElement::AnyElement(std::string text) : ptr_(std::make_unique<TextElement>(std::move(text))) {}

void TextElement::build(Window& window) {
  style_ = window.text_style();
  font_px_ = style_.font_px(window.rem_size());
  line_px_ = style_.line_height_px(window.rem_size());
  text_system_ = &window.app().text_system();
  paragraph_.reset();
  ellipsis_.reset();
  cut_.reset();
  node_.measure = [this](const MeasureRequest& req) -> Size {
    const Paragraph& p = paragraph();
    if (req.min_content) {
      if (style_.truncate) {
        return {std::min(p.natural_width(), ellipsis().width()),
                line_px_ * static_cast<float>(p.hard_line_count())};
      }
      return {style_.no_wrap ? p.natural_width() : p.min_content_width(), line_px_};
    }
    std::optional<float> width = req.width ? wrap_width(*req.width) : std::nullopt;
    const ParagraphLines& lines = p.lines_for(width);
    return {lines.widest(), line_px_ * static_cast<float>(std::max<std::size_t>(1, lines.size()))};
  };
}

std::optional<float> TextElement::wrap_width(float box_width) const {
  if (style_.no_wrap) return std::nullopt;
  return box_width;
}

bool TextElement::paints_backgrounds() const {
  return std::any_of(highlights_.begin(), highlights_.end(),
                     [](const Highlight& h) { return h.style.background.has_value(); });
}

std::vector<TextRun> TextElement::runs() const {
  TextRun base;
  base.font = Font{style_.family, style_.weight, style_.italic};
  base.color = highlights_.empty() ? black() : style_.color;  // plain text: colour at paint
  if (highlights_.empty()) {
    base.len = text_.size();
    return {base};
  }
  // Cut the text at every highlight edge, then style each piece by the highlights over it.
  std::vector<std::size_t> cuts{0, text_.size()};
  for (const auto& h : highlights_) {
    cuts.push_back(std::min(h.start, text_.size()));
    cuts.push_back(std::min(h.end, text_.size()));
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::vector<TextRun> out;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    TextRun r = base;
    r.len = cuts[i + 1] - cuts[i];
    for (const auto& h : highlights_) {
      if (h.start > cuts[i] || h.end < cuts[i + 1]) continue;
      const auto& s = h.style;
      if (s.color) r.color = *s.color;
      if (s.weight) r.font.weight = *s.weight;
      if (s.family) r.font.family = *s.family;
      if (s.italic) r.font.italic = *s.italic;
      if (s.background) r.background = *s.background;
      r.underline = r.underline || s.underline;
      r.strikethrough = r.strikethrough || s.strikethrough;
    }
    out.push_back(r);
  }
  return out;
}

const Paragraph& TextElement::paragraph() {
  if (paragraph_) return *paragraph_;
  if (highlights_.empty()) {
    // Plain text (most elements): one run, in a vector kept between calls.
    static thread_local std::vector<TextRun> plain(1);
    TextRun& run = plain.front();
    run.len = text_.size();
    run.font.family = style_.family;
    run.font.weight = style_.weight;
    run.font.italic = style_.italic;
    paragraph_.emplace(*text_system_, text_, font_px_, plain);
  } else {
    paragraph_.emplace(*text_system_, text_, font_px_, runs());
  }
  return *paragraph_;
}

const ShapedLine& TextElement::ellipsis() {
  if (!ellipsis_) {
    TextRun run;
    run.len = std::string_view(kEllipsis).size();
    run.font = Font{style_.family, style_.weight, style_.italic};
    ellipsis_ = text_system_->shape_line(kEllipsis, font_px_, {run});
  }
  return *ellipsis_;
}

bool TextElement::truncated() const {
  if (!style_.truncate || !paragraph_) return false;
  return paragraph_->natural_width() > node_.bounds.size.width + kTruncateSlack;
}

bool TextElement::paints_within(const Bounds& clip) const {
  if (clip.empty()) return false;
  if (!paragraph_) return true;  // not shaped yet: its reach is unknown
  // Lines may be wider than the box (no_wrap text in a narrow parent) or more than it holds, and
  // glyphs reach a little past their advance and line box (italics, accents).
  const Bounds& b = node_.bounds;
  const ParagraphLines& lines = paragraph_->lines_for(wrap_width(b.size.width));
  const float widest = std::max(b.size.width, lines.widest());
  const float height = std::max(b.size.height, line_px_ * static_cast<float>(lines.size()));
  const float slack = font_px_;
  const Bounds ink{{b.left() - slack, b.top() - slack}, {widest + 2 * slack, height + 2 * slack}};
  return ink.overlaps(clip);
}

const ParagraphLines& TextElement::lines() const {
  static const ParagraphLines none;
  if (!paragraph_) return none;
  return paragraph_->lines_for(wrap_width(node_.bounds.size.width));
}

void TextElement::paint(Window& window) {
  if (!text_system_) return;
  const Bounds& b = node_.bounds;
  const Paragraph& p = paragraph();
  const ParagraphLines& lines = p.lines_for(wrap_width(b.size.width));
  // Plain text takes the colour in force at paint (an ancestor's hover may change it).
  std::optional<Rgba> color;
  if (highlights_.empty()) color = window.text_style().color;
  const Bounds clip = window.clip();
  // Only the lines the clip meets are looked at (a long answer has tens of thousands).
  std::size_t first = 0;
  if (line_px_ > 0 && clip.top() - line_px_ > b.top()) {
    first = static_cast<std::size_t>((clip.top() - line_px_ - b.top()) / line_px_);
  }
  for (std::size_t i = first; i < lines.size(); ++i) {
    float top = b.top() + static_cast<float>(i) * line_px_;
    if (top > clip.bottom()) break;
    if (top + line_px_ < clip.top()) continue;
    const ParagraphLine l = lines[i];
    if (l.shaped || l.shaped_to > 0) {
      // A line of a long hard line, from the part it was wrapped in.
      window.paint_line(p.shaped(l), {b.left(), top}, line_px_, color, l.start - l.shaped_from,
                        l.end - l.shaped_from);
      continue;
    }
    const std::shared_ptr<ShapedLine>& line = p.hard_line(l.hard);
    if (style_.truncate && l.width > b.size.width + kTruncateSlack) {
      paint_cut_line(window, line, {b.left(), top}, color);
      continue;
    }
    window.paint_line(line, {b.left(), top}, line_px_, color, l.start, l.end);
  }
}

void TextElement::paint_cut_line(Window& window, const std::shared_ptr<ShapedLine>& line,
                                 Point origin, std::optional<Rgba> color) {
  const ShapedLine& dots = ellipsis();
  const float width = node_.bounds.size.width;
  if (!cut_ || cut_->line != line || cut_->width != width) {
    const float room = width - dots.width();
    std::size_t cut = 0;
    if (room > 0) {
      cut = line->closest_index_for_x(room);
      while (cut > 0 && line->x_for_index(cut) > room) {
        do {
          --cut;
        } while (cut > 0 && (static_cast<unsigned char>(line->text()[cut]) & 0xC0) == 0x80);
      }
    }
    // A cut never leaves the spaces before it: "a b…", not "a …".
    while (cut > 0 && line->text()[cut - 1] == ' ') --cut;
    cut_ = Cut{line, width, cut, cut > 0 ? line->x_for_index(cut) : 0.f};
  }
  if (cut_->at > 0) window.paint_line(line, origin, line_px_, color, 0, cut_->at);
  window.paint_line(ellipsis_, {origin.x + cut_->x, origin.y}, line_px_,
                    color.value_or(style_.color));
}

}  // namespace vy::ui
