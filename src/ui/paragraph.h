// A paragraph of text shaped once: each hard line (between "\n") is one shaped line, and wrapping
// at a width, the natural width and the min-content width (the widest unbreakable piece) all come
// from those shaped lines and their line-break opportunities, without shaping again.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/text.h"

namespace vy::ui {

// One visual line: bytes [start, end) of hard line `hard`, trailing spaces excluded from width.
struct ParagraphLine {
  std::size_t hard = 0;
  std::size_t start = 0, end = 0;
  float width = 0;
};

class Paragraph {
 public:
  // runs cover the whole text, "\n" included (as TextSystem::shape_line takes them).
  Paragraph(TextSystem& text_system, const std::string& text, float font_size,
            const std::vector<TextRun>& runs);

  float natural_width() const { return natural_width_; }
  float min_content_width() const;
  std::size_t hard_line_count() const { return 1 + more_.size(); }
  const std::shared_ptr<ShapedLine>& hard_line(std::size_t i) const {
    return i == 0 ? first_ : more_[i - 1];
  }
  // Visual lines at a width (nothing: hard lines only). The last result is kept.
  std::span<const ParagraphLine> lines_for(std::optional<float> width) const;

 private:
  void wrap_hard(std::size_t index, float width, std::vector<ParagraphLine>& out) const;
  // Most texts are one line that fits: those allocate nothing beyond their shaped line.
  std::shared_ptr<ShapedLine> first_;
  std::vector<std::shared_ptr<ShapedLine>> more_;
  float natural_width_ = 0;
  mutable std::optional<float> min_content_;
  mutable ParagraphLine single_;
  mutable std::vector<ParagraphLine> lines_;
  mutable bool is_single_ = false;
  mutable std::optional<std::optional<float>> lines_for_;
};

// Visual lines of one shaped line at a width: breaks at its line-break opportunities, and a piece
// wider than the width is cut between characters.
std::vector<ParagraphLine> wrap_shaped_line(const ShapedLine& line, float width);

}  // namespace vy::ui
