#pragma once
// Widths for the text input's wrapping (text_wrap.h) from the text system. Each display line's
// text is shaped once, from the line's start to somewhat past where it can end, and a piece's
// width estimated from its x positions there; a piece is shaped by itself only where the estimate
// comes within one em of the wrap width. So the growing line is not shaped again for every
// cluster, x lookups stay within one line's worth of text, and the breaks stay those of shaping
// each piece by itself. Where the text shaped holds characters whose shaping depends on their
// neighbours more than kerning does (right-to-left and complex scripts, direction marks), pieces
// are measured one by one.

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "app/components/text_editing/shaped_row_cache.h"
#include "app/components/text_editing/text_wrap.h"
#include "ui/text.h"

namespace vy::app {

class ShapedWrapMeasure final : public WrapMeasure {
 public:
  ShapedWrapMeasure(ui::TextSystem& text_system, std::string_view text, const RowStyle& style);

  float width(std::size_t start, std::size_t end) override;
  std::optional<float> estimated_width(std::size_t start, std::size_t end) override;
  float estimate_tolerance() const override { return style_.font_size; }

  // Pieces shaped by themselves, and stretches shaped for estimates, so far (tests, benchmarks).
  std::size_t measured() const { return measured_; }
  std::size_t stretches() const { return stretches_; }

 private:
  std::shared_ptr<ui::ShapedLine> shape(std::string_view piece);

  ui::TextSystem& text_system_;
  std::string_view text_;
  RowStyle style_;
  // Whether the stretch's characters shape alike alone and among their neighbours, so its x
  // positions estimate a piece's width.
  bool stretch_estimates_ = false;
  // The stretch of text shaped for estimates: text_[stretch_start_, stretch_start_ + its length).
  std::shared_ptr<ui::ShapedLine> stretch_;
  std::size_t stretch_start_ = 0;
  std::size_t measured_ = 0;
  std::size_t stretches_ = 0;
};

// Whether every character of the text shapes the same alone as beside its neighbours, up to
// kerning: Latin, Greek, Cyrillic and Armenian, symbols and punctuation, CJK, Hangul and emoji.
bool shapes_without_context(std::string_view text);

}  // namespace vy::app
