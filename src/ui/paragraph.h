// A paragraph of text shaped once: each hard line (between "\n") is one shaped line, and wrapping
// at a width, the natural width and the min-content width (the widest unbreakable piece) all come
// from those shaped lines and their line-break opportunities, without shaping again.
//
// A long hard line (an answer streamed as one line of megabytes) is never shaped whole unless it
// is painted unwrapped: its widths come from pieces of a few kilobytes cut after spaces, each
// shaped on its own (and found again in the text system's cache while the line grows at its end),
// and it is wrapped a window of a few kilobytes at a time, each visual line taken from the window
// it lies in, so wrapping costs in proportion to the line (a place in a shaped line of megabytes
// costs as much as the text before it).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/text.h"

namespace vy::ui {

// One visual line: bytes [start, end) of hard line `hard`, trailing spaces excluded from width. A
// line of a long hard line is shaped with the lines around it, apart from the rest: `shaped`
// holds the hard line's bytes from `shaped_from`, and the line is painted from it.
struct ParagraphLine {
  std::size_t hard = 0;
  std::size_t start = 0, end = 0;
  float width = 0;
  std::shared_ptr<ShapedLine> shaped = nullptr;
  std::size_t shaped_from = 0;
  // A line of a long hard line: the end of the bytes it is shaped with (0: not one). Such a line
  // is shaped when painted (Paragraph::shaped), not when wrapped.
  std::size_t shaped_to = 0;
};

class Paragraph {
 public:
  // runs cover the whole text, "\n" included (as TextSystem::shape_line takes them).
  Paragraph(TextSystem& text_system, const std::string& text, float font_size,
            const std::vector<TextRun>& runs);

  // Hard lines longer than this are shaped in pieces and wrapped in windows.
  static constexpr std::size_t kLongLineBytes = 8192;

  float natural_width() const;
  float min_content_width() const;
  std::size_t hard_line_count() const { return 1 + more_.size(); }
  // The hard line shaped whole (a long one when first asked).
  const std::shared_ptr<ShapedLine>& hard_line(std::size_t i) const;
  // Visual lines at a width (nothing: hard lines only). The last result is kept.
  std::span<const ParagraphLine> lines_for(std::optional<float> width) const;
  // The shaped text a visual line is painted from: its bytes [start, end) of hard line `hard`
  // are bytes [start - shaped_from, end - shaped_from) of it.
  std::shared_ptr<ShapedLine> shaped(const ParagraphLine& line) const;

 private:
  // A piece of a long hard line: its width and its widest unbreakable piece.
  struct PieceWidths {
    float width = 0;
    float widest = 0;
  };
  // A long hard line's text and runs, shaped in parts.
  struct LongLine {
    std::size_t hard = 0;
    std::string text;
    std::vector<TextRun> runs;  // covering `text`
    mutable std::optional<std::vector<PieceWidths>> pieces;
  };
  void wrap_hard(std::size_t index, float width, std::vector<ParagraphLine>& out) const;
  void wrap_long(const LongLine& line, float width, std::vector<ParagraphLine>& out) const;
  const LongLine* long_line(std::size_t index) const;
  // Bytes [begin, end) of a long line shaped with its runs.
  std::shared_ptr<ShapedLine> shape_part(const LongLine& line, std::size_t begin,
                                         std::size_t end) const;
  std::vector<TextRun> part_runs(const LongLine& line, std::size_t begin, std::size_t end) const;
  const std::vector<PieceWidths>& pieces(const LongLine& line) const;

  TextSystem* text_system_ = nullptr;
  float font_size_ = 0;
  // Most texts are one line that fits: those allocate nothing beyond their shaped line. A long
  // hard line's entry stays empty until it is asked for whole.
  mutable std::shared_ptr<ShapedLine> first_;
  mutable std::vector<std::shared_ptr<ShapedLine>> more_;
  std::vector<LongLine> long_;
  mutable float natural_width_ = 0;
  mutable bool natural_width_known_ = true;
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
