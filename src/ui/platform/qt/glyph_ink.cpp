/*
 * Finds glyph boxes in two steps: for_font picks the font's entry in a per-thread cache, and
 * calling that entry with a glyph index measures the glyph once and remembers the box.
 */
#include "ui/platform/qt/glyph_ink.h"

namespace vy::ui::qt {

QRectF GlyphInk::OfFont::operator()(quint32 glyph) {
  if (const auto found = glyphs_.find(glyph); found != glyphs_.end()) return found->second;
  // The cap counts glyphs over all fonts. Reaching it empties their maps but keeps the fonts, so
  // the OfFont being called stays valid.
  if (owner_->glyphs_ >= kMaxGlyphs) {
    for (OfFont& font : owner_->fonts_) font.glyphs_.clear();
    owner_->glyphs_ = 0;
  }
  const QRectF ink = font_.boundingRect(glyph);
  glyphs_.emplace(glyph, ink);
  ++owner_->glyphs_;
  return ink;
}

GlyphInk::OfFont& GlyphInk::for_font(const QRawFont& font) {
  static thread_local GlyphInk cache;
  // Fonts are few, and neighbouring runs mostly share one.
  if (cache.last_ < cache.fonts_.size() && cache.fonts_[cache.last_].font_ == font)
    return cache.fonts_[cache.last_];
  for (std::size_t i = 0; i < cache.fonts_.size(); ++i) {
    if (cache.fonts_[i].font_ == font) {
      cache.last_ = i;
      return cache.fonts_[i];
    }
  }
  // Clearing destroys the maps too, so the shared count restarts.
  if (cache.fonts_.size() >= kMaxFonts) {
    cache.fonts_.clear();
    cache.glyphs_ = 0;
  }
  cache.last_ = cache.fonts_.size();
  cache.fonts_.push_back(OfFont(cache, font));
  return cache.fonts_.back();
}

}  // namespace vy::ui::qt
