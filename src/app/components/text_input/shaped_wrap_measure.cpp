// Estimated and exact widths of pieces of a wrapped text.

#include "app/components/text_input/shaped_wrap_measure.h"

#include <algorithm>
#include <vector>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

// What a line's first stretch shapes: a few display lines' worth at common widths.
constexpr std::size_t kFirstStretchBytes = 256;

bool context_free(char32_t c) {
  if (c < 0x0590) return true;  // Latin, IPA, combining marks, Greek, Cyrillic, Armenian
  if (c >= 0x1E00 && c <= 0x1FFF) return true;  // Latin and Greek extended
  if (c >= 0x2000 && c <= 0x2BFF) {
    // Punctuation, symbols and arrows, but not the direction marks and embeddings.
    return !(c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
             (c >= 0x2066 && c <= 0x2069));
  }
  if (c >= 0x2E80 && c <= 0x9FFF) return true;    // CJK
  if (c >= 0xAC00 && c <= 0xD7AF) return true;    // Hangul syllables
  if (c >= 0xF900 && c <= 0xFAFF) return true;    // CJK compatibility
  if (c >= 0xFE00 && c <= 0xFE0F) return true;    // variation selectors
  if (c >= 0xFE30 && c <= 0xFE4F) return true;    // CJK compatibility forms
  if (c >= 0xFF00 && c <= 0xFFEF) return true;    // half- and full-width forms
  if (c >= 0x1F000 && c <= 0x1FAFF) return true;  // emoji and pictographs
  if (c >= 0x20000 && c <= 0x3FFFF) return true;  // CJK extensions
  if (c >= 0xE0000 && c <= 0xE007F) return true;  // tags (flag sequences)
  return false;
}

}  // namespace

bool shapes_without_context(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const DecodedChar decoded = decode_utf8_at(text, at);
    if (!context_free(decoded.code)) return false;
    at += decoded.length;
  }
  return true;
}

ShapedWrapMeasure::ShapedWrapMeasure(ui::TextSystem& text_system, std::string_view text,
                                     const RowStyle& style)
    : text_system_(text_system), text_(text), style_(style) {}

std::shared_ptr<ui::ShapedLine> ShapedWrapMeasure::shape(std::string_view piece) {
  return shape_row(text_system_, piece, style_);
}

float ShapedWrapMeasure::width(std::size_t start, std::size_t end) {
  ++measured_;
  return shape(text_.substr(start, end - start))->width();
}

std::optional<float> ShapedWrapMeasure::estimated_width(std::size_t start, std::size_t end) {
  const std::size_t length = stretch_ ? stretch_->text().size() : 0;
  if (!stretch_ || start != stretch_start_ || end > start + length ||
      (end == start + length && end < text_.size())) {
    // A new line, or past the stretch: shape from the piece's start to well beyond its end (on
    // the same line twice as far as before, so a long line is shaped a few times at most),
    // ending on a character's start. A new line starts afresh: the stretch of the line before
    // says nothing of this one's length.
    const bool same_line = stretch_ && start == stretch_start_;
    std::size_t until = std::min(
        text_.size(), start + std::max<std::size_t>({2 * (end - start), same_line ? 2 * length : 0,
                                                     kFirstStretchBytes}));
    while (until < text_.size() && (static_cast<unsigned char>(text_[until]) & 0xC0) == 0x80) {
      ++until;
    }
    const std::string_view stretch = text_.substr(start, until - start);
    // Only the stretch's own characters decide: shaping never looks past the line it shapes.
    stretch_estimates_ = shapes_without_context(stretch);
    stretch_ = shape(stretch);
    stretch_start_ = start;
    ++stretches_;
  }
  if (!stretch_estimates_) return std::nullopt;
  return stretch_->x_for_index(end - start);
}

}  // namespace vy::app
