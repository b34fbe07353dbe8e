#pragma once
// Widths for the text input's wrapping (text_wrap.h) from the text system. The whole text is
// shaped once and a piece's width estimated from it; a piece is shaped by itself only where the
// estimate comes within one em of the wrap width, so the growing line is not shaped again for
// every cluster and the breaks stay those of shaping each piece by itself. Text whose shaping
// depends on its neighbours more than kerning does (right-to-left and complex scripts, direction
// marks) is measured piece by piece throughout.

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
  std::optional<float> estimated_x(std::size_t offset) override;
  float estimate_tolerance() const override { return style_.font_size; }

  // Pieces shaped by themselves so far (tests and benchmarks).
  std::size_t measured() const { return measured_; }

 private:
  std::shared_ptr<ui::ShapedLine> shape(std::string_view piece);

  ui::TextSystem& text_system_;
  std::string_view text_;
  RowStyle style_;
  bool estimates_;
  std::shared_ptr<ui::ShapedLine> whole_;
  std::size_t measured_ = 0;
};

// Whether every character of the text shapes the same alone as beside its neighbours, up to
// kerning: Latin, Greek, Cyrillic and Armenian, symbols and punctuation, CJK, Hangul and emoji.
bool shapes_without_context(std::string_view text);

}  // namespace vy::app
