#include "ui/paragraph.h"

#include <algorithm>

namespace vy::ui {
namespace {

constexpr float kFitSlack = 0.5f;  // layout widths are rounded; a text that fits stays on one line

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// The end of [start, b) without its trailing spaces.
std::size_t trimmed_end(const std::string& text, std::size_t start, std::size_t b) {
  while (b > start && is_space(text[b - 1])) --b;
  return b;
}

std::size_t next_char(const std::string& text, std::size_t i) {
  ++i;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

std::size_t previous_char(const std::string& text, std::size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

std::vector<ParagraphLine> wrap_shaped_line(const ShapedLine& line, float width) {
  const std::string& text = line.text();
  const std::vector<std::size_t>& breaks = line.break_offsets();
  const std::size_t len = text.size();
  std::vector<ParagraphLine> out;
  auto x = [&](std::size_t i) { return i >= len ? line.width() : line.x_for_index(i); };
  std::size_t start = 0;
  while (true) {
    float x0 = x(start);
    std::size_t full_end = trimmed_end(text, start, len);
    if (x(full_end) - x0 <= width + kFitSlack || start >= len) {
      out.push_back({0, start, len, x(full_end) - x0});
      break;
    }
    // The furthest opportunity whose line still fits.
    std::size_t best = 0;
    float best_width = 0;
    for (auto it = std::upper_bound(breaks.begin(), breaks.end(), start); it != breaks.end();
         ++it) {
      float w = x(trimmed_end(text, start, *it)) - x0;
      if (w > width + kFitSlack) break;
      best = *it;
      best_width = w;
    }
    if (best > start) {
      out.push_back({0, start, best, best_width});
      start = best;
      continue;
    }
    // Even the first piece is too wide: cut it between characters, at least one per line.
    std::size_t cut = line.closest_index_for_x(x0 + width);
    while (cut > start && x(cut) - x0 > width + kFitSlack) cut = previous_char(text, cut);
    if (cut <= start) cut = next_char(text, start);
    out.push_back({0, start, cut, x(cut) - x0});
    start = cut;
    if (start >= len) break;
  }
  return out;
}

const std::vector<std::size_t>& ShapedLine::break_offsets() const {
  if (!default_breaks_) {
    std::vector<std::size_t> out;
    const std::string& t = text();
    for (std::size_t i = 1; i < t.size(); ++i) {
      if (is_space(t[i - 1]) && !is_space(t[i])) out.push_back(i);
    }
    default_breaks_ = std::move(out);
  }
  return *default_breaks_;
}

float ShapedLine::widest_unbreakable_piece() const {
  if (widest_piece_) return *widest_piece_;
  const ShapedLine& line = *this;
  const std::string& text = line.text();
  float widest = 0;
  std::size_t start = 0;
  auto piece = [&](std::size_t end) {
    std::size_t e = trimmed_end(text, start, end);
    float x0 = line.x_for_index(start);
    float x1 = e >= text.size() ? line.width() : line.x_for_index(e);
    widest = std::max(widest, x1 - x0);
  };
  for (std::size_t b : line.break_offsets()) {
    piece(b);
    start = b;
  }
  piece(text.size());
  widest_piece_ = widest;
  return widest;
}

Paragraph::Paragraph(TextSystem& text_system, const std::string& text, float font_size,
                     const std::vector<TextRun>& runs) {
  // Most texts are one line in one run: shaped as they are, with no slicing.
  if ((runs.empty() || (runs.size() == 1 && runs[0].len == text.size())) &&
      text.find('\n') == std::string::npos && (text.empty() || text.back() != '\r')) {
    first_ = text_system.shape_line(text, font_size, runs);
    natural_width_ = first_->width();
    return;
  }
  // The runs as byte ranges of the whole text; the last one reaches the end.
  struct Span {
    std::size_t begin, end;
  };
  std::vector<Span> spans;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    std::size_t end = i + 1 == runs.size() ? text.size() : std::min(text.size(), pos + runs[i].len);
    spans.push_back({pos, end});
    pos = end;
  }
  std::size_t at = 0;
  while (true) {
    std::size_t nl = text.find('\n', at);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    std::size_t shown = end > at && text[end - 1] == '\r' ? end - 1 : end;
    std::vector<TextRun> slice;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      std::size_t b = std::max(spans[i].begin, at), e = std::min(spans[i].end, shown);
      if (e <= b) continue;
      slice.push_back(runs[i]);
      slice.back().len = e - b;
    }
    if (slice.empty() && !runs.empty()) {
      slice.push_back(runs.back());
      slice.back().len = shown - at;
    }
    auto line =
        text_system.shape_line(std::string_view(text).substr(at, shown - at), font_size, slice);
    natural_width_ = std::max(natural_width_, line->width());
    if (first_) {
      more_.push_back(std::move(line));
    } else {
      first_ = std::move(line);
    }
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
}

float Paragraph::min_content_width() const {
  if (!min_content_) {
    float widest = 0;
    for (std::size_t i = 0; i < hard_line_count(); ++i)
      widest = std::max(widest, hard_line(i)->widest_unbreakable_piece());
    min_content_ = widest;
  }
  return *min_content_;
}

void Paragraph::wrap_hard(std::size_t index, float width, std::vector<ParagraphLine>& out) const {
  const ShapedLine& line = *hard_line(index);
  if (line.width() <= width + kFitSlack) {
    out.push_back({index, 0, line.text().size(), line.width()});
    return;
  }
  for (ParagraphLine l : wrap_shaped_line(line, width)) {
    l.hard = index;
    out.push_back(l);
  }
}

std::span<const ParagraphLine> Paragraph::lines_for(std::optional<float> width) const {
  if (!(lines_for_ && *lines_for_ == width)) {
    lines_for_ = width;
    const ShapedLine& first = *first_;
    is_single_ = more_.empty() && (!width || first.width() <= *width + kFitSlack);
    if (is_single_) {
      single_ = {0, 0, first.text().size(), first.width()};
    } else {
      lines_.clear();
      for (std::size_t i = 0; i < hard_line_count(); ++i) {
        if (width) {
          wrap_hard(i, *width, lines_);
        } else {
          const ShapedLine& l = *hard_line(i);
          lines_.push_back({i, 0, l.text().size(), l.width()});
        }
      }
    }
  }
  if (is_single_) return {&single_, 1};
  return lines_;
}

}  // namespace vy::ui
