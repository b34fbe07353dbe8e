// Shaped rows by their text.

#include "app/components/text_editing/shaped_row_cache.h"

#include <vector>

namespace vy::app {

std::shared_ptr<ui::ShapedLine> shape_row(ui::TextSystem& text_system, std::string_view text,
                                          const RowStyle& style, bool uncached) {
  std::vector<ui::TextRun> runs;
  if (!text.empty()) {
    ui::TextRun run;
    run.len = text.size();
    run.font = style.font;
    run.color = style.color;
    runs.push_back(std::move(run));
  }
  return uncached ? text_system.shape_line_uncached(text, style.font_size, runs)
                  : text_system.shape_line(text, style.font_size, runs);
}

void ShapedRowCache::set_style(const RowStyle& style) {
  // An equal style keeps everything, so setting the same style again costs no reshaping.
  if (style == style_) return;
  style_ = style;
  rows_.clear();
  // Both paint lists hold raw pointers to entries of rows_, which the clear has just destroyed, so
  // they must be emptied along with it.
  last_paint_ = {};
  this_paint_ = {};
}

ShapedRowCache::Rows::value_type& ShapedRowCache::find_or_shape(ui::TextSystem& text_system,
                                                                std::string_view text,
                                                                bool uncached) {
  // The flag matters only on a miss: a text already kept is returned however it was first shaped.
  // The returned reference may be stored as a pointer, since an unordered_map's elements stay in
  // place when it rehashes.
  if (auto it = rows_.find(text); it != rows_.end()) {
    it->second.used = paint_;
    return *it;
  }
  ++shaped_;
  auto [it, inserted] = rows_.emplace(
      std::string(text), Entry{shape_row(text_system, text, style_, uncached), paint_});
  return *it;
}

const std::shared_ptr<ui::ShapedLine>& ShapedRowCache::shape(ui::TextSystem& text_system,
                                                             std::string_view text) {
  return find_or_shape(text_system, text).second.line;
}

const std::shared_ptr<ui::ShapedLine>& ShapedRowCache::shape_part(ui::TextSystem& text_system,
                                                                  std::string_view text) {
  return find_or_shape(text_system, text, true).second.line;
}

const std::shared_ptr<ui::ShapedLine>& ShapedRowCache::shape_painted(ui::TextSystem& text_system,
                                                                     std::size_t row,
                                                                     std::string_view text) {
  Rows::value_type* entry = last_paint_.at(row);
  // The text is compared because an edit can change the row or shift other rows to this index; a
  // mismatch falls back to the lookup by text.
  if (entry && entry->first == text) {
    entry->second.used = paint_;
  } else {
    entry = &find_or_shape(text_system, text);
  }
  if (this_paint_.rows.empty()) this_paint_.first = row;
  // Rows are painted top to bottom; another order only finds fewer of them here.
  if (row == this_paint_.first + this_paint_.rows.size()) this_paint_.rows.push_back(entry);
  return entry->second.line;
}

void ShapedRowCache::sweep() {
  for (auto it = rows_.begin(); it != rows_.end();) {
    // With paint_ at 7, a row last used in paint 5 goes and one used in paint 6 stays, so the
    // pointers in last_paint_ remain valid through the next paint.
    it = it->second.used + 1 < paint_ ? rows_.erase(it) : std::next(it);
  }
  ++paint_;
  // This must follow the erasing and the new paint number: the rows just painted become the ones
  // shape_painted compares against, and the older list is emptied for reuse. Its stale first is
  // overwritten by the next painted row.
  std::swap(last_paint_, this_paint_);
  this_paint_.rows.clear();
}

}  // namespace vy::app
