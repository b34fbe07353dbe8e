#include "ui/paragraph.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>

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
      out.push_back({0, start, len, x(full_end) - x0, nullptr, 0, 0});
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
      out.push_back({0, start, best, best_width, nullptr, 0, 0});
      start = best;
      continue;
    }
    // Even the first piece is too wide: cut it between characters, at least one per line.
    std::size_t cut = line.closest_index_for_x(x0 + width);
    while (cut > start && x(cut) - x0 > width + kFitSlack) cut = previous_char(text, cut);
    if (cut <= start) cut = next_char(text, start);
    out.push_back({0, start, cut, x(cut) - x0, nullptr, 0, 0});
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
                     const std::vector<TextRun>& runs)
    : text_system_(&text_system), font_size_(font_size) {
  // Most texts are one line in one run: shaped as they are, with no slicing.
  if (text.size() <= kLongLineBytes &&
      (runs.empty() || (runs.size() == 1 && runs[0].len == text.size())) &&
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
    std::shared_ptr<ShapedLine> line;
    if (shown - at > kLongLineBytes) {
      const std::size_t hard = at == 0 ? 0 : more_.size() + 1;
      long_.push_back(
          {hard, std::string_view(text).substr(at, shown - at), std::move(slice), std::nullopt});
      natural_width_known_ = false;
    } else {
      line =
          text_system.shape_line(std::string_view(text).substr(at, shown - at), font_size, slice);
      natural_width_ = std::max(natural_width_, line->width());
    }
    if (at > 0) {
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
    for (std::size_t i = 0; i < hard_line_count(); ++i) {
      if (const LongLine* line = long_line(i)) {
        // Pieces end after spaces, so their widest pieces are the line's (or part of a word
        // longer than a piece).
        for (const PieceWidths& piece : pieces(*line)) widest = std::max(widest, piece.widest);
      } else {
        widest = std::max(widest, hard_line(i)->widest_unbreakable_piece());
      }
    }
    min_content_ = widest;
  }
  return *min_content_;
}

float Paragraph::natural_width() const {
  if (!natural_width_known_) {
    for (const LongLine& line : long_) {
      float width = 0;
      for (const PieceWidths& piece : pieces(line)) width += piece.width;
      natural_width_ = std::max(natural_width_, width);
    }
    natural_width_known_ = true;
  }
  return natural_width_;
}

const Paragraph::LongLine* Paragraph::long_line(std::size_t index) const {
  for (const LongLine& line : long_) {
    if (line.hard == index) return &line;
  }
  return nullptr;
}

const std::shared_ptr<ShapedLine>& Paragraph::hard_line(std::size_t i) const {
  std::shared_ptr<ShapedLine>& line = i == 0 ? first_ : more_[i - 1];
  if (!line) {
    const LongLine& whole = *long_line(i);
    line = text_system_->shape_line(whole.text, font_size_, whole.runs);
  }
  return line;
}

std::vector<TextRun> Paragraph::part_runs(const LongLine& line, std::size_t begin,
                                          std::size_t end) const {
  std::vector<TextRun> slice;
  std::size_t at = 0;
  for (const TextRun& run : line.runs) {
    const std::size_t b = std::max(at, begin), e = std::min(at + run.len, end);
    if (e > b) {
      slice.push_back(run);
      slice.back().len = e - b;
    }
    at += run.len;
  }
  if (slice.empty() && !line.runs.empty()) {
    slice.push_back(line.runs.back());
    slice.back().len = end - begin;
  }
  return slice;
}

std::shared_ptr<ShapedLine> Paragraph::shape_part(const LongLine& line, std::size_t begin,
                                                  std::size_t end) const {
  return text_system_->shape_line(line.text.substr(begin, end - begin), font_size_,
                                  part_runs(line, begin, end));
}

std::shared_ptr<ShapedLine> Paragraph::shaped(const ParagraphLine& line) const {
  if (line.shaped || line.shaped_to == 0) return line.shaped;
  const LongLine* whole = long_line(line.hard);
  if (!whole) return nullptr;
  return shape_part(*whole, line.shaped_from, line.shaped_to);
}

// The windows a long hard line was wrapped in at one width, with the lines each gave.
struct LongLineWrap {
  // The lines one window of a long line gives at a width: those its end decided nothing about
  // (all of them in the line's last window), and where the next window starts when some are left.
  struct Taken {
    std::vector<ParagraphLine> taken;  // offsets in the window
    std::optional<std::size_t> next;
  };
  struct Window {
    std::size_t start = 0, end = 0;  // the bytes of the hard line it holds
    std::shared_ptr<const Taken> lines;
    std::size_t first = 0;  // the index of its first line among the hard line's
    float widest = 0;       // the widest line of it and of the windows before it
  };
  std::vector<Window> windows;
  std::size_t count = 0;  // lines
  float widest = 0;
};

void ParagraphLines::clear() {
  plain_.clear();
  segments_.clear();
  size_ = 0;
  widest_ = 0;
}

void ParagraphLines::spill_single() {
  if (!segments_.empty() || size_ == 0) return;
  plain_.push_back(single_);
  segments_.push_back({0, 0, 0, nullptr});
}

void ParagraphLines::add(const ParagraphLine& line) {
  widest_ = std::max(widest_, line.width);
  if (size_ == 0 && segments_.empty()) {
    single_ = line;
    size_ = 1;
    return;
  }
  spill_single();
  if (segments_.back().wrap) segments_.push_back({size_, plain_.size(), 0, nullptr});
  plain_.push_back(line);
  ++size_;
}

void ParagraphLines::add_long(std::size_t hard, std::shared_ptr<const LongLineWrap> wrap) {
  spill_single();
  widest_ = std::max(widest_, wrap->widest);
  const std::size_t count = wrap->count;
  segments_.push_back({size_, 0, hard, std::move(wrap)});
  size_ += count;
}

ParagraphLine ParagraphLines::operator[](std::size_t i) const {
  if (segments_.empty()) return single_;
  const auto segment = std::prev(
      std::upper_bound(segments_.begin(), segments_.end(), i,
                       [](std::size_t index, const Segment& s) { return index < s.first; }));
  const std::size_t k = i - segment->first;
  if (!segment->wrap) return plain_[segment->plain_at + k];
  const auto& windows = segment->wrap->windows;
  const auto window = std::prev(std::upper_bound(
      windows.begin(), windows.end(), k,
      [](std::size_t index, const LongLineWrap::Window& w) { return index < w.first; }));
  const ParagraphLine& l = window->lines->taken[k - window->first];
  return {segment->hard,
          window->start + l.start,
          window->start + l.end,
          l.width,
          nullptr,
          window->start,
          window->end};
}

namespace {

constexpr std::size_t kPieceBytes = 2048;
constexpr std::size_t kWindowBytes = 4096;

// The largest character start not after `at`.
std::size_t character_start_at(std::string_view text, std::size_t at) {
  while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

using WindowWrap = LongLineWrap::Taken;

WindowWrap wrap_window(const ShapedLine& part, float width, bool last) {
  WindowWrap wrap;
  const std::vector<ParagraphLine> lines = wrap_shaped_line(part, width);
  // A line is taken from this window only when the window reaches further than any line from
  // its start can, so the window's end decided nothing about it (or at the line's end).
  const float reach = part.x_for_index(trimmed_end(part.text(), 0, part.text().size()));
  for (const ParagraphLine& l : lines) {
    const bool decided = last || (l.end < part.text().size() &&
                                  reach - part.x_for_index(l.start) > width + kFitSlack);
    if (!decided) break;
    wrap.taken.push_back(l);
  }
  if (!wrap.taken.empty() && wrap.taken.size() < lines.size())
    wrap.next = lines[wrap.taken.size()].start;
  return wrap;
}

// What a part of a long line gives (its wrap, its widths), kept by the part's text, runs, font
// size and width: a streamed answer's line grows at its end, and each frame then works out only
// its parts that changed, without shaping the others again (a line of megabytes does not fit the
// text system's cache of shaped lines).
template <class Value>
class PartMemo {
 public:
  template <class Make>
  const Value& get(const TextSystem* system, std::string_view text,
                   const std::vector<TextRun>& runs, float font_size, float width, bool last,
                   const Make& make) {
    std::uint64_t h = std::hash<std::string_view>{}(text) ^ std::hash<const void*>{}(system);
    h = (h ^ std::bit_cast<std::uint32_t>(font_size)) * 0x9E3779B97F4A7C15ull;
    h = (h ^ std::bit_cast<std::uint32_t>(width)) * 0xFF51AFD7ED558CCDull;
    h ^= last ? 1u : 0u;
    auto it = entries_.find(h);
    if (it != entries_.end() && it->second.system == system && it->second.text == text &&
        it->second.runs == runs && it->second.font_size == font_size && it->second.width == width &&
        it->second.last == last) {
      return it->second.value;
    }
    if (it == entries_.end() && entries_.size() >= kKeptParts) entries_.clear();
    Entry& e = entries_[h];
    e = Entry{system, std::string(text), runs, font_size, width, last, make()};
    return e.value;
  }

 private:
  // About 16 MB of text in parts of a few kilobytes.
  static constexpr std::size_t kKeptParts = 4096;
  struct Entry {
    const TextSystem* system = nullptr;  // whose shaping gave the value
    std::string text;
    std::vector<TextRun> runs;
    float font_size = 0;
    float width = 0;
    bool last = false;
    Value value;
  };
  std::unordered_map<std::uint64_t, Entry> entries_;
};

}  // namespace

const std::vector<Paragraph::PieceWidths>& Paragraph::pieces(const LongLine& line) const {
  if (line.pieces) return *line.pieces;
  // Cut after the first run of spaces past a piece's length (else at twice that length), from
  // the line's start: the same pieces while the line grows at its end.
  static thread_local PartMemo<PieceWidths> kept;
  std::vector<PieceWidths> out;
  const std::string_view text = line.text;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.size();
    if (text.size() - start > 2 * kPieceBytes) {
      end = character_start_at(text, start + 2 * kPieceBytes);
      for (std::size_t i = start + kPieceBytes; i < start + 2 * kPieceBytes; ++i) {
        if (is_space(text[i - 1]) && !is_space(text[i])) {
          end = i;
          break;
        }
      }
      if (end <= start) end = start + 2 * kPieceBytes;
    }
    out.push_back(kept.get(text_system_, text.substr(start, end - start),
                           part_runs(line, start, end), font_size_, 0, false, [&] {
                             const auto part = shape_part(line, start, end);
                             return PieceWidths{part->width(), part->widest_unbreakable_piece()};
                           }));
    start = end;
  }
  line.pieces = std::move(out);
  return *line.pieces;
}

namespace {

// Runs `after` of a line that grew at its end style its bytes as `before` did: the same runs but
// the last, which may only have grown.
bool runs_continue(const std::vector<TextRun>& before, const std::vector<TextRun>& after) {
  if (before.empty() || after.size() < before.size()) return before.empty() && after.empty();
  const std::size_t last = before.size() - 1;
  if (!std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(last),
                  after.begin())) {
    return false;
  }
  TextRun grown = after[last];
  if (grown.len < before[last].len) return false;
  grown.len = before[last].len;
  return grown == before[last];
}

// A long line's wrap kept for the paragraphs after it: a streamed answer's line comes back every
// frame a little longer, in a new paragraph.
struct KeptLongWrap {
  const TextSystem* system = nullptr;
  float font_size = 0;
  float width = 0;
  std::string text;  // its own copy, grown in place as the line grows
  std::vector<TextRun> runs;
  std::shared_ptr<const LongLineWrap> wrap;
  std::size_t last_use = 0;
};

}  // namespace

std::shared_ptr<const LongLineWrap> Paragraph::wrap_long(const LongLine& line, float width) const {
  static thread_local PartMemo<std::shared_ptr<const WindowWrap>> parts;
  // A few long lines in view at a few widths (a layout may ask more than one).
  static thread_local std::array<KeptLongWrap, 4> kept;
  static thread_local std::size_t uses = 0;
  ++uses;
  const std::string_view text = line.text;
  auto out = std::make_shared<LongLineWrap>();
  std::size_t start = 0;
  // The wrap of this line, or of a line it continues, kept from before; else the one least
  // recently used makes room for this one.
  KeptLongWrap* pick = &kept.front();
  for (KeptLongWrap& k : kept) {
    const bool continues = k.wrap && k.system == text_system_ && k.font_size == font_size_ &&
                           k.width == width && k.text.size() <= text.size() &&
                           runs_continue(k.runs, line.runs) &&
                           std::memcmp(k.text.data(), text.data(), k.text.size()) == 0;
    if (continues) {
      k.last_use = uses;
      if (k.text.size() == text.size()) return k.wrap;
      // Its windows but the last hold the same bytes with the same runs, and wrap as they did.
      const auto& windows = k.wrap->windows;
      out->windows.assign(windows.begin(), std::prev(windows.end()));
      start = windows.back().start;
      out->count = windows.back().first;
      out->widest = out->windows.empty() ? 0 : out->windows.back().widest;
      pick = &k;
      break;
    }
    if (k.last_use < pick->last_use) pick = &k;
  }
  std::size_t window = kWindowBytes;
  while (start < text.size()) {
    std::size_t end = text.size();
    if (text.size() - start > window) end = character_start_at(text, start + window);
    if (end <= start) end = std::min(text.size(), start + window);
    const bool last = end == text.size();
    const std::shared_ptr<const WindowWrap> wrap =
        parts.get(text_system_, text.substr(start, end - start), part_runs(line, start, end),
                  font_size_, width, last, [&] {
                    return std::make_shared<const WindowWrap>(
                        wrap_window(*shape_part(line, start, end), width, last));
                  });
    if (wrap->taken.empty()) {
      // Less than a line's worth of text in the window: a wider one.
      window *= 2;
      continue;
    }
    for (const ParagraphLine& l : wrap->taken) out->widest = std::max(out->widest, l.width);
    out->windows.push_back({start, end, wrap, out->count, out->widest});
    out->count += wrap->taken.size();
    if (!wrap->next) break;
    start += *wrap->next;
    window = kWindowBytes;
  }
  if (pick->wrap && pick->last_use == uses) {
    pick->text.append(text.substr(pick->text.size()));  // the line it continues grew
  } else {
    pick->text.assign(text);
  }
  pick->system = text_system_;
  pick->font_size = font_size_;
  pick->width = width;
  pick->runs = line.runs;
  pick->wrap = out;
  pick->last_use = uses;
  return out;
}

void Paragraph::wrap_hard(std::size_t index, float width, ParagraphLines& out) const {
  if (const LongLine* long_one = long_line(index)) {
    out.add_long(index, wrap_long(*long_one, width));
    return;
  }
  const ShapedLine& line = *hard_line(index);
  if (line.width() <= width + kFitSlack) {
    out.add({index, 0, line.text().size(), line.width(), nullptr, 0, 0});
    return;
  }
  for (ParagraphLine l : wrap_shaped_line(line, width)) {
    l.hard = index;
    out.add(l);
  }
}

const ParagraphLines& Paragraph::lines_for(std::optional<float> width) const {
  if (lines_for_ && *lines_for_ == width) return lines_;
  lines_for_ = width;
  lines_.clear();
  if (more_.empty() && long_.empty() && (!width || first_->width() <= *width + kFitSlack)) {
    lines_.add({0, 0, first_->text().size(), first_->width(), nullptr, 0, 0});
    return lines_;
  }
  for (std::size_t i = 0; i < hard_line_count(); ++i) {
    if (width) {
      wrap_hard(i, *width, lines_);
    } else {
      const ShapedLine& l = *hard_line(i);
      lines_.add({i, 0, l.text().size(), l.width(), nullptr, 0, 0});
    }
  }
  return lines_;
}

}  // namespace vy::ui
