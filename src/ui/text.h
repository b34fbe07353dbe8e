// The text system: shaping, measuring, hit-testing and wrapping of text. All offsets are UTF-8
// byte offsets into the shaped text. The implementation lives in the platform layer.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/color.h"

namespace vy::ui {

struct Font {
  // A family name; "Menlo" resolves to "Menlo", "DejaVu Sans Mono", "monospace" in that order.
  std::string family = "DejaVu Sans";
  int weight = 400;
  bool italic = false;
  friend bool operator==(const Font&, const Font&) = default;
};

// A run of `len` bytes drawn in one font and colour.
struct TextRun {
  std::size_t len = 0;
  Font font;
  Rgba color = black();
  std::optional<Rgba> background;
  bool underline = false;
  bool strikethrough = false;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// One shaped line of text (no line breaks inside). Bidi isolation marks U+2068 and U+2069 have no
// width. Painting goes through the scene (Scene::text_line).
class ShapedLine {
 public:
  virtual ~ShapedLine() = default;
  virtual const std::string& text() const = 0;
  virtual float width() const = 0;
  virtual float font_size() const = 0;
  virtual float ascent() const = 0;
  virtual float descent() const = 0;
  // x of the boundary before byte `index`; the full width at or past the end.
  virtual float x_for_index(std::size_t index) const = 0;
  // The character boundary closest to x (0 .. text length).
  virtual std::size_t closest_index_for_x(float x) const = 0;
  // The byte offset of the character under x, or nothing when x lies before 0 or past the end.
  virtual std::optional<std::size_t> index_for_x(float x) const = 0;
  // Byte offsets where a wrapped line may begin (line-break opportunities), increasing, without 0
  // and the end. Computed once per line; by default after each run of spaces (the platform's
  // lines follow the Unicode rules).
  virtual const std::vector<std::size_t>& break_offsets() const;
  // The widest piece between two opportunities, trailing spaces excluded (the line's min-content
  // width). Computed once per line.
  float widest_unbreakable_piece() const;
  // How far down from the top of the line's text (its ascent above the baseline) its glyphs' ink
  // reaches, as the fonts' outlines give it; nothing when unknown, or when the line paints beyond
  // its glyphs (backgrounds, underlines), and then painters and damage allow half a font size
  // around the line box.
  struct InkRows {
    float top = 0;
    float bottom = 0;
  };
  virtual std::optional<InkRows> ink_rows() const { return std::nullopt; }

 private:
  mutable std::optional<float> widest_piece_;
  mutable std::optional<std::vector<std::size_t>> default_breaks_;
};

struct WrappedText {
  std::vector<std::size_t> line_starts;  // byte offsets, first is 0
  std::vector<float> line_widths;
  float width = 0;  // widest line
};

class TextSystem {
 public:
  virtual ~TextSystem() = default;
  // Shapes one line; runs must cover the text (a missing tail takes the last run's font and colour,
  // or the default font with no runs at all).
  virtual std::shared_ptr<ShapedLine> shape_line(std::string_view text, float font_size,
                                                 const std::vector<TextRun>& runs) = 0;
  // The same for a caller that keeps the line itself and will not ask for its text again soon (a
  // part of a row of megabytes, new at every key): the caches keep nothing of it.
  virtual std::shared_ptr<ShapedLine> shape_line_uncached(std::string_view text, float font_size,
                                                          const std::vector<TextRun>& runs) {
    return shape_line(text, font_size, runs);
  }
  // Breaks a paragraph at word boundaries to fit `width`; words wider than the width are cut. With
  // no width the paragraph is split only at "\n". Line starts skip the "\n" that ended a line.
  virtual WrappedText wrap(std::string_view text, const Font& font, float font_size,
                           std::optional<float> width) = 0;
  // The widest unbreakable piece (a word) of the text, for min-content sizing.
  virtual float longest_word_width(std::string_view text, const Font& font, float font_size) = 0;
  // The window finished a frame: caches may drop what it did not use.
  virtual void end_frame() {}
  // Family list a family name resolves to.
  static std::vector<std::string> fallback_families(const std::string& family);
};

inline std::vector<std::string> TextSystem::fallback_families(const std::string& family) {
  if (family == "Menlo") return {"Menlo", "DejaVu Sans Mono", "monospace"};
  return {family, "DejaVu Sans", "sans-serif"};
}

}  // namespace vy::ui
