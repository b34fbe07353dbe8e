// Shaped rows by their text.

#include "app/components/text_editing/shaped_row_cache.h"

#include <vector>

namespace vy::app {

void ShapedRowCache::set_style(const RowStyle& style) {
  if (style == style_) return;
  style_ = style;
  rows_.clear();
}

const std::shared_ptr<ui::ShapedLine>& ShapedRowCache::shape(ui::TextSystem& text_system,
                                                             std::string_view text) {
  if (auto it = rows_.find(text); it != rows_.end()) {
    it->second.used = paint_;
    return it->second.line;
  }
  std::vector<ui::TextRun> runs;
  if (!text.empty()) {
    ui::TextRun run;
    run.len = text.size();
    run.font = style_.font;
    run.color = style_.color;
    runs.push_back(std::move(run));
  }
  ++shaped_;
  auto [it, inserted] = rows_.emplace(
      std::string(text), Entry{text_system.shape_line(text, style_.font_size, runs), paint_});
  return it->second.line;
}

void ShapedRowCache::sweep() {
  for (auto it = rows_.begin(); it != rows_.end();) {
    it = it->second.used + 1 < paint_ ? rows_.erase(it) : std::next(it);
  }
  ++paint_;
}

}  // namespace vy::app
