// The ink of glyphs (the boxes of their outlines, relative to their origins on the baseline), by
// font and glyph index, kept across lines and frames: the font engine takes about a microsecond
// per glyph, and a frame where every label changes asks for thousands. Per thread, bounded: past
// its cap it starts again.
#pragma once

#include <QRawFont>
#include <QRectF>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace vy::ui::qt {

class GlyphInk {
 public:
  // The glyphs of one font; valid until the next call of for_font on this thread.
  class OfFont {
   public:
    QRectF operator()(quint32 glyph);

   private:
    friend class GlyphInk;
    OfFont(GlyphInk& owner, QRawFont font) : owner_(&owner), font_(std::move(font)) {}
    GlyphInk* owner_;
    QRawFont font_;
    std::unordered_map<quint32, QRectF> glyphs_;
  };

  static OfFont& for_font(const QRawFont& font);

 private:
  // Two megabytes at most.
  static constexpr std::size_t kMaxGlyphs = 1 << 15;
  static constexpr std::size_t kMaxFonts = 64;
  std::vector<OfFont> fonts_;
  std::size_t last_ = 0;    // the font asked for last
  std::size_t glyphs_ = 0;  // in all fonts
};

}  // namespace vy::ui::qt
