// A paragraph of text shaped once: each hard line (between "\n") is one shaped line, and wrapping
// at a width, the natural width and the min-content width (the widest unbreakable piece) all come
// from those shaped lines and their line-break opportunities, without shaping again.
//
// A long hard line (an answer streamed as one line of megabytes) is never shaped whole unless it
// is painted unwrapped: its widths come from pieces of a few kilobytes cut after spaces, each
// shaped on its own (and found again in the text system's cache while the line grows at its end),
// and it is wrapped a window of a few kilobytes at a time, each visual line taken from the window
// it lies in, so wrapping costs in proportion to the line (a place in a shaped line of megabytes
// costs as much as the text before it). Its lines are kept by window, not one by one: a line that
// grew at its end (an answer streaming) takes the windows of the same line wrapped before up to
// the last one, and wraps only from there, so a frame costs what the line gained.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

struct LongLineWrap;

// The visual lines of a paragraph at one width, in order: those of short hard lines listed, those
// of a long hard line kept by the windows they were wrapped in (a line is found by its index
// without the others being made).
class ParagraphLines {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ParagraphLine operator[](std::size_t i) const;
  ParagraphLine front() const { return (*this)[0]; }
  ParagraphLine back() const { return (*this)[size_ - 1]; }
  // The widest line's width (0 when there are none).
  float widest() const { return widest_; }

  class Iterator {
   public:
    Iterator(const ParagraphLines* lines, std::size_t i) : lines_(lines), i_(i) {}
    ParagraphLine operator*() const { return (*lines_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    const ParagraphLines* lines_;
    std::size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size_}; }

 private:
  friend class Paragraph;
  void clear();
  void add(const ParagraphLine& line);
  void add_long(std::size_t hard, std::shared_ptr<const LongLineWrap> wrap);
  // Moves the single line into `plain_` before another joins it.
  void spill_single();

  // A paragraph of one line (most texts) keeps it here and allocates nothing.
  ParagraphLine single_;
  // Consecutive lines from one source: `plain_` from `plain_at` on, or a long line's windows.
  struct Segment {
    std::size_t first = 0;  // the index of its first line
    std::size_t plain_at = 0;
    std::size_t hard = 0;
    std::shared_ptr<const LongLineWrap> wrap;  // none: plain lines
  };
  std::vector<ParagraphLine> plain_;
  std::vector<Segment> segments_;
  std::size_t size_ = 0;
  float widest_ = 0;
};

class Paragraph {
 public:
  // runs cover the whole text, "\n" included (as TextSystem::shape_line takes them). The bytes of
  // a long hard line are read from `text` itself, not copied (a streamed answer's line of
  // megabytes is not copied every frame): `text` outlives the paragraph and its copies (a text
  // element's paragraph is made of its own text at layout, and is not copied).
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
  const ParagraphLines& lines_for(std::optional<float> width) const;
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
    std::string_view text;      // in the text the paragraph was made of
    std::vector<TextRun> runs;  // covering `text`
    mutable std::optional<std::vector<PieceWidths>> pieces;
  };
  void wrap_hard(std::size_t index, float width, ParagraphLines& out) const;
  std::shared_ptr<const LongLineWrap> wrap_long(const LongLine& line, float width) const;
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
  mutable ParagraphLines lines_;
  mutable std::optional<std::optional<float>> lines_for_;
};

// Visual lines of one shaped line at a width: breaks at its line-break opportunities, and a piece
// wider than the width is cut between characters.
std::vector<ParagraphLine> wrap_shaped_line(const ShapedLine& line, float width);

}  // namespace vy::ui
