// Text shaping over QTextLayout, with UTF-8 byte offsets mapped onto Qt's UTF-16 positions
// (core/support/unicode.h does the mapping).
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QRectF>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/platform/qt/bounded_cache.h"
#include "ui/text.h"

namespace vy::ui::qt {

QFont make_font(const Font& font, float px);

class QtShapedLine : public ShapedLine {
 public:
  QtShapedLine(std::string text, float font_size, const std::vector<TextRun>& runs);
  const std::string& text() const override { return text_; }
  float width() const override { return width_; }
  float font_size() const override { return font_size_; }
  float ascent() const override { return ascent_; }
  float descent() const override { return descent_; }
  float x_for_index(std::size_t index) const override;
  std::size_t closest_index_for_x(float x) const override;
  std::optional<std::size_t> index_for_x(float x) const override;
  const std::vector<std::size_t>& break_offsets() const override;

  const QTextLayout& layout() const { return *layout_; }
  // Glyph runs of bytes [start, end) with their colours, positioned as in the whole line (relative
  // to its top-left). Computed once per range.
  struct ColouredRun {
    QGlyphRun glyphs;
    QColor color;
    // Each glyph's ink from its outline and the box of them all, relative to the line's
    // top-left; found when first asked.
    struct Ink {
      std::vector<QRectF> glyphs;
      QRectF all;
    };
    mutable std::optional<Ink> ink;
  };
  const std::vector<ColouredRun>& glyph_runs(std::size_t start, std::size_t end) const;
  static const ColouredRun::Ink& glyph_ink(const ColouredRun& run);
  std::optional<InkRows> ink_rows() const override;
  // Runs with a background: byte ranges and colours.
  struct Background {
    std::size_t start, end;
    QColor color;
  };
  const std::vector<Background>& backgrounds() const { return backgrounds_; }
  float height() const { return ascent_ + descent_; }
  // What the line holds, estimated: its texts, the layout's glyph data and the glyph runs.
  std::size_t memory_bytes() const;

 private:
  std::size_t to_byte(int u16) const;
  int to_u16(std::size_t byte) const;
  std::vector<ColouredRun> make_glyph_runs(int from, int to) const;

  struct Format {
    int start, end;  // UTF-16
    QColor color;
  };
  std::string text_;
  float font_size_;
  bool ascii_ = false;  // then a byte offset is the UTF-16 offset
  // The last offset pair converted: wrapping asks for increasing places, each found from the one
  // before instead of from the line's start.
  mutable std::size_t known_byte_ = 0;
  mutable std::size_t known_u16_ = 0;
  QString qtext_;
  std::unique_ptr<QTextLayout> layout_;
  float width_ = 0, ascent_ = 0, descent_ = 0;
  std::vector<Format> formats_;
  std::vector<Background> backgrounds_;
  std::vector<ColouredRun> glyph_runs_;  // the whole line
  bool paints_beyond_glyphs_ = false;    // backgrounds, underlines or strikethroughs
  mutable std::optional<InkRows> ink_rows_;
  mutable std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::vector<ColouredRun>>>
      range_runs_;
  mutable std::optional<std::vector<std::size_t>> breaks_;
};

// Shaped lines, wraps and word widths are kept by everything that changes their glyphs: the text,
// the font of each run (family, weight, style), the pixel size and the runs' decorations and
// colours. Glyph runs are in logical pixels and shaped without hinting, so one entry serves
// windows of every device pixel ratio (the painter rasterises at the device's scale). Windows and
// views share the caches; each has a fixed budget of entries and bytes and drops the least
// recently used entries beyond it.
struct TextCacheBudgets {
  CacheBudget lines{8192, 48u << 20};
  CacheBudget wraps{2048, 8u << 20};
  CacheBudget words{2048, 1u << 20};
};

class QtTextSystem : public TextSystem {
 public:
  explicit QtTextSystem(TextCacheBudgets budgets = {})
      : lines_(budgets.lines), wraps_(budgets.wraps), words_(budgets.words) {}
  std::shared_ptr<ShapedLine> shape_line(std::string_view text, float font_size,
                                         const std::vector<TextRun>& runs) override;
  std::shared_ptr<ShapedLine> shape_line_uncached(std::string_view text, float font_size,
                                                  const std::vector<TextRun>& runs) override;
  WrappedText wrap(std::string_view text, const Font& font, float font_size,
                   std::optional<float> width) override;
  float longest_word_width(std::string_view text, const Font& font, float font_size) override;

  const BoundedCache<std::shared_ptr<QtShapedLine>>& cached_lines() const { return lines_; }

 private:
  BoundedCache<std::shared_ptr<QtShapedLine>> lines_;
  BoundedCache<WrappedText> wraps_;
  BoundedCache<float> words_;
};

}  // namespace vy::ui::qt
