#pragma once
// Shaped rows kept by their text between paints, so an input shapes a row once while it stays in
// view (or is hit-tested) instead of once per frame, and never shapes rows it does not show.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/color.h"
#include "ui/text.h"

namespace vy::app {

// What every row of an input is shaped with: one run over the row in the text style's font and
// colour, no background, underline or strikethrough; an empty row with no runs.
struct RowStyle {
  ui::Font font;
  float font_size = 14;
  ui::Rgba color = ui::black();
  friend bool operator==(const RowStyle&, const RowStyle&) = default;
};

// The row shaped now in the style, as one line; with `uncached`, the text system's caches keep
// nothing of it.
std::shared_ptr<ui::ShapedLine> shape_row(ui::TextSystem& text_system, std::string_view text,
                                          const RowStyle& style, bool uncached = false);

class ShapedRowCache {
 public:
  ShapedRowCache() = default;
  // The last paint's rows point into the cache's own entries: moved with them, never copied.
  ShapedRowCache(const ShapedRowCache&) = delete;
  ShapedRowCache& operator=(const ShapedRowCache&) = delete;
  ShapedRowCache(ShapedRowCache&&) = default;
  ShapedRowCache& operator=(ShapedRowCache&&) = default;

  // A new style forgets every row shaped in the old one.
  void set_style(const RowStyle& style);
  const RowStyle& style() const { return style_; }

  // The row shaped in the current style, shaped now unless it is kept.
  const std::shared_ptr<ui::ShapedLine>& shape(ui::TextSystem& text_system, std::string_view text);
  // The same for a part of a long row, which changes at every key: kept here between paints
  // like any row, but not by the text system's caches, where each key's part would stay until
  // their budget ran out (megabytes a key).
  const std::shared_ptr<ui::ShapedLine>& shape_part(ui::TextSystem& text_system,
                                                    std::string_view text);
  // The same for the row painted at `row` (its index in the text): found without hashing its text
  // when that row held the same text in the last paint, as all but an edited row do.
  const std::shared_ptr<ui::ShapedLine>& shape_painted(ui::TextSystem& text_system, std::size_t row,
                                                       std::string_view text);

  // Ends a paint: rows used neither in this paint nor in the one before are dropped.
  void sweep();

  std::size_t size() const { return rows_.size(); }
  // How many rows were shaped (not found) so far (tests and benchmarks).
  std::uint64_t shaped_count() const { return shaped_; }

 private:
  struct Entry {
    std::shared_ptr<ui::ShapedLine> line;
    std::uint64_t used = 0;  // the paint that last used it
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  using Rows = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;
  // The rows painted in a paint by their indexes from `first`; the entries stay until the sweep
  // after the next paint at least.
  struct Painted {
    std::size_t first = 0;
    std::vector<Rows::value_type*> rows;
    Rows::value_type* at(std::size_t row) const {
      return row >= first && row - first < rows.size() ? rows[row - first] : nullptr;
    }
  };

  Rows::value_type& find_or_shape(ui::TextSystem& text_system, std::string_view text,
                                  bool uncached = false);

  RowStyle style_;
  Rows rows_;
  Painted last_paint_, this_paint_;
  std::uint64_t paint_ = 1;
  std::uint64_t shaped_ = 0;
};

}  // namespace vy::app
