// Text shaping over QTextLayout, with UTF-8 byte offsets mapped onto Qt's UTF-16 positions
// (core/support/unicode.h does the mapping).
#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  };
  const std::vector<ColouredRun>& glyph_runs(std::size_t start, std::size_t end) const;
  // Runs with a background: byte ranges and colours.
  struct Background {
    std::size_t start, end;
    QColor color;
  };
  const std::vector<Background>& backgrounds() const { return backgrounds_; }
  float height() const { return ascent_ + descent_; }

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
  QString qtext_;
  std::unique_ptr<QTextLayout> layout_;
  float width_ = 0, ascent_ = 0, descent_ = 0;
  std::vector<Format> formats_;
  std::vector<Background> backgrounds_;
  std::vector<ColouredRun> glyph_runs_;  // the whole line
  mutable std::vector<std::pair<std::pair<std::size_t, std::size_t>, std::vector<ColouredRun>>>
      range_runs_;
  mutable std::optional<std::vector<std::size_t>> breaks_;
};

class QtTextSystem : public TextSystem {
 public:
  std::shared_ptr<ShapedLine> shape_line(std::string_view text, float font_size,
                                         const std::vector<TextRun>& runs) override;
  WrappedText wrap(std::string_view text, const Font& font, float font_size,
                   std::optional<float> width) override;
  float longest_word_width(std::string_view text, const Font& font, float font_size) override;
  void end_frame() override;

 private:
  // Entries unused for a whole frame are dropped; the sweep runs only when the map has grown well
  // past what a frame uses, so steady frames cost one lookup per entry.
  template <class V>
  struct TwoGenerationCache {
    struct Entry {
      V value;
      std::uint64_t generation;
    };
    struct Hash {
      using is_transparent = void;
      std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Entry, Hash, std::equal_to<>> map;
    std::uint64_t generation = 1;
    std::size_t used = 0, used_last = 0;
    V* find(std::string_view key) {
      auto it = map.find(key);
      if (it == map.end()) return nullptr;
      if (it->second.generation != generation) {
        it->second.generation = generation;
        ++used;
      }
      return &it->second.value;
    }
    void insert(std::string key, V value) {
      map.insert_or_assign(std::move(key), Entry{std::move(value), generation});
      ++used;
    }
    void rotate() {
      used_last = used;
      used = 0;
      if (map.size() > 2 * used_last + 256) {
        for (auto it = map.begin(); it != map.end();) {
          it = it->second.generation != generation ? map.erase(it) : std::next(it);
        }
      }
      ++generation;
    }
  };
  TwoGenerationCache<std::shared_ptr<ShapedLine>> lines_;
  TwoGenerationCache<WrappedText> wraps_;
  TwoGenerationCache<float> words_;
};

}  // namespace vy::ui::qt
