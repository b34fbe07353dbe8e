#include "ui/text_element.h"

#include "ui/window.h"

namespace vy::ui {

AnyElement::AnyElement(const char* text) : ptr_(std::make_unique<TextElement>(text)) {}
AnyElement::AnyElement(std::string text) : ptr_(std::make_unique<TextElement>(std::move(text))) {}

void TextElement::build(Window& window) {
  style_ = window.text_style();
  font_ = Font{style_.family, style_.weight, style_.italic};
  font_px_ = style_.font_px(window.rem_size());
  line_px_ = style_.line_height_px(window.rem_size());
  text_system_ = &window.app().text_system();
  wrapped_for_.reset();
  unwrapped_.reset();
  node_.measure = [this](const MeasureRequest& req) -> Size {
    if (req.min_content) {
      return {text_system_->longest_word_width(text_, font_, font_px_), line_px_};
    }
    const WrappedText& natural = lines_for(std::nullopt);
    auto lines = [&](const WrappedText& w) {
      return line_px_ * static_cast<float>(std::max<std::size_t>(1, w.line_starts.size()));
    };
    if (!req.width || *req.width + 0.5f >= natural.width) return {natural.width, lines(natural)};
    const WrappedText& w = lines_for(*req.width);
    return {w.width, lines(w)};
  };
}

const WrappedText& TextElement::lines_for(std::optional<float> width) {
  if (!unwrapped_) unwrapped_ = text_system_->wrap(text_, font_, font_px_, std::nullopt);
  if (!width || *width + 0.5f >= unwrapped_->width) return *unwrapped_;
  if (!wrapped_for_ || *wrapped_for_ != *width) {
    wrapped_ = text_system_->wrap(text_, font_, font_px_, *width + 0.5f);
    wrapped_for_ = *width;
  }
  return wrapped_;
}

void TextElement::paint(Window& window) {
  const Bounds& b = node_.bounds;
  const WrappedText& wrapped = lines_for(b.size.width);
  Rgba color = window.text_style().color;
  const auto& starts = wrapped.line_starts;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::size_t s = starts[i];
    std::size_t e = i + 1 < starts.size() ? starts[i + 1] : text_.size();
    while (e > s && (text_[e - 1] == '\n' || text_[e - 1] == '\r')) --e;
    std::string_view piece(text_.data() + s, e - s);
    float top = b.top() + static_cast<float>(i) * line_px_;
    if (top > window.clip().bottom() || top + line_px_ < window.clip().top()) continue;
    TextRun run;
    run.len = piece.size();
    run.font = font_;
    run.color = color;
    auto line = text_system_->shape_line(piece, font_px_, {run});
    window.paint_line(line, {b.left(), top}, line_px_);
  }
}

}  // namespace vy::ui
