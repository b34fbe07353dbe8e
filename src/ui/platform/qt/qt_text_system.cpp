#include "ui/platform/qt/qt_text_system.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace vy::ui::qt {
namespace {

QStringList families_for(const std::string& family) {
  QStringList out;
  for (const auto& f : TextSystem::fallback_families(family)) out << QString::fromStdString(f);
  return out;
}

QColor to_qcolor(const Rgba& c) {
  return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// Length in bytes of the UTF-8 sequence starting with b (1 for stray continuation bytes).
std::size_t utf8_len(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

template <class T>
void append_raw(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Cache keys: raw bytes, not formatted numbers (formatting floats showed up in frame profiles).
void append_font(std::string& key, const Font& f, float px) {
  append_raw(key, f.family.size());
  key += f.family;
  append_raw(key, f.weight);
  append_raw(key, f.italic);
  append_raw(key, px);
}

}  // namespace

QFont make_font(const Font& font, float px) {
  QFont f;
  f.setFamilies(families_for(font.family));
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
  f.setItalic(font.italic);
  f.setStyleStrategy(QFont::PreferAntialias);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QtShapedLine::QtShapedLine(std::string text, float font_size, const std::vector<TextRun>& runs)
    : text_(std::move(text)), font_size_(font_size) {
  // Map byte offsets onto UTF-16 positions; bytes inside a character map to its start.
  byte_to_u16_.assign(text_.size() + 1, 0);
  u16_to_byte_.clear();
  int u16 = 0;
  std::size_t i = 0;
  while (i < text_.size()) {
    std::size_t len = std::min(utf8_len(static_cast<unsigned char>(text_[i])), text_.size() - i);
    for (std::size_t k = 0; k < len; ++k) byte_to_u16_[i + k] = u16;
    int units = len == 4 ? 2 : 1;
    for (int k = 0; k < units; ++k) u16_to_byte_.push_back(i);
    u16 += units;
    i += len;
  }
  byte_to_u16_[text_.size()] = u16;
  u16_to_byte_.push_back(text_.size());
  qtext_ = QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
  // A lossy conversion (invalid UTF-8) can change the length; keep the maps consistent with it.
  if (qtext_.size() != u16) {
    qtext_ = qtext_.left(u16);
    while (qtext_.size() < u16) qtext_.append(QChar(0xFFFD));
  }

  Font base = runs.empty() ? Font{} : runs.front().font;
  layout_ = std::make_unique<QTextLayout>(qtext_, make_font(base, font_size));
  QList<QTextLayout::FormatRange> formats;
  std::size_t at = 0;
  for (std::size_t r = 0; r < runs.size() && at < text_.size(); ++r) {
    std::size_t end =
        r + 1 == runs.size() ? text_.size() : std::min(text_.size(), at + runs[r].len);
    QTextLayout::FormatRange fr;
    fr.start = to_u16(at);
    fr.length = to_u16(end) - fr.start;
    fr.format.setFont(make_font(runs[r].font, font_size));
    fr.format.setForeground(to_qcolor(runs[r].color));
    if (runs[r].background) fr.format.setBackground(to_qcolor(*runs[r].background));
    if (runs[r].underline) fr.format.setFontUnderline(true);
    if (runs[r].strikethrough) fr.format.setFontStrikeOut(true);
    formats.append(fr);
    at = end;
  }
  layout_->setFormats(formats);
  QTextOption opt;
  opt.setWrapMode(QTextOption::NoWrap);
  layout_->setTextOption(opt);
  layout_->setCacheEnabled(true);
  layout_->beginLayout();
  QTextLine line = layout_->createLine();
  if (line.isValid()) {
    line.setLineWidth(1e7);
    line.setPosition({0, 0});
  }
  layout_->endLayout();
  if (line.isValid()) {
    width_ = static_cast<float>(line.naturalTextWidth());
    ascent_ = static_cast<float>(line.ascent());
    descent_ = static_cast<float>(line.descent());
  }
  // Painting glyph runs is cheaper than QTextLayout::draw; backgrounds need the layout.
  bool plain = std::none_of(runs.begin(), runs.end(),
                            [](const TextRun& r) { return r.background.has_value(); });
  if (plain && line.isValid()) {
    for (const auto& fr : formats) {
      QColor color = fr.format.foreground().color();
      for (auto& g : layout_->glyphRuns(fr.start, fr.length)) glyph_runs_.push_back({g, color});
    }
  }
  if (ascent_ + descent_ <= 0) {
    QFontMetricsF fm(make_font(base, font_size));
    ascent_ = static_cast<float>(fm.ascent());
    descent_ = static_cast<float>(fm.descent());
  }
}

std::size_t QtShapedLine::to_byte(int u16) const {
  if (u16 <= 0) return 0;
  if (static_cast<std::size_t>(u16) >= u16_to_byte_.size()) return text_.size();
  return u16_to_byte_[u16];
}

int QtShapedLine::to_u16(std::size_t byte) const {
  return byte_to_u16_[std::min(byte, text_.size())];
}

float QtShapedLine::x_for_index(std::size_t index) const {
  if (index >= text_.size() || layout_->lineCount() == 0) return width_;
  return static_cast<float>(layout_->lineAt(0).cursorToX(to_u16(index)));
}

std::size_t QtShapedLine::closest_index_for_x(float x) const {
  if (text_.empty() || layout_->lineCount() == 0) return 0;
  if (x <= 0) return 0;
  if (x >= width_) return text_.size();
  int pos = layout_->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
  return to_byte(pos);
}

std::optional<std::size_t> QtShapedLine::index_for_x(float x) const {
  if (text_.empty() || x < 0 || x >= width_ || layout_->lineCount() == 0) return std::nullopt;
  int pos = layout_->lineAt(0).xToCursor(x, QTextLine::CursorOnCharacter);
  std::size_t b = to_byte(pos);
  if (b >= text_.size()) return std::nullopt;
  return b;
}

std::shared_ptr<ShapedLine> QtTextSystem::shape_line(std::string_view text, float font_size,
                                                     const std::vector<TextRun>& runs) {
  std::string key;
  key.reserve(text.size() + 48 * runs.size() + 16);
  append_raw(key, text.size());
  key.append(text);
  append_raw(key, font_size);
  for (const auto& r : runs) {
    append_font(key, r.font, font_size);
    append_raw(key, r.len);
    append_raw(key, r.color);
    append_raw(key, r.underline);
    append_raw(key, r.strikethrough);
    append_raw(key, r.background.has_value());
    if (r.background) append_raw(key, *r.background);
  }
  if (auto* hit = lines_.find(key)) return *hit;
  auto line = std::make_shared<QtShapedLine>(std::string(text), font_size, runs);
  lines_.insert(std::move(key), line);
  return line;
}

WrappedText QtTextSystem::wrap(std::string_view text, const Font& font, float font_size,
                               std::optional<float> width) {
  std::string key;
  append_raw(key, text.size());
  key.append(text);
  append_font(key, font, font_size);
  append_raw(key, width.has_value());
  if (width) append_raw(key, *width);
  if (auto* hit = wraps_.find(key)) return *hit;

  WrappedText out;
  QFont qfont = make_font(font, font_size);
  std::size_t para_start = 0;
  while (true) {
    std::size_t nl = text.find('\n', para_start);
    std::size_t para_end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view para = text.substr(para_start, para_end - para_start);
    QString q = QString::fromUtf8(para.data(), static_cast<qsizetype>(para.size()));
    QTextLayout layout(q, qfont);
    QTextOption opt;
    opt.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    std::vector<std::pair<int, float>> lines;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width ? std::max(1.f, *width) : 1e7);
      lines.emplace_back(line.textStart(), static_cast<float>(line.naturalTextWidth()));
    }
    layout.endLayout();
    if (lines.empty()) lines.emplace_back(0, 0.f);
    for (auto& [u16, w] : lines) {
      // Map the UTF-16 start back to bytes through a scan of the paragraph.
      std::size_t byte = 0;
      int units = 0;
      while (byte < para.size() && units < u16) {
        std::size_t len =
            std::min(utf8_len(static_cast<unsigned char>(para[byte])), para.size() - byte);
        units += len == 4 ? 2 : 1;
        byte += len;
      }
      out.line_starts.push_back(para_start + byte);
      out.line_widths.push_back(w);
      out.width = std::max(out.width, w);
    }
    if (nl == std::string_view::npos) break;
    para_start = nl + 1;
  }
  wraps_.insert(std::move(key), out);
  return out;
}

float QtTextSystem::longest_word_width(std::string_view text, const Font& font, float font_size) {
  std::string key;
  append_raw(key, text.size());
  key.append(text);
  append_font(key, font, font_size);
  if (auto* hit = words_.find(key)) return *hit;
  QFontMetricsF fm(make_font(font, font_size));
  float best = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r'))
      ++i;
    std::size_t j = i;
    while (j < text.size() &&
           !(text[j] == ' ' || text[j] == '\n' || text[j] == '\t' || text[j] == '\r'))
      ++j;
    if (j > i) {
      QString w = QString::fromUtf8(text.data() + i, static_cast<qsizetype>(j - i));
      best = std::max(best, static_cast<float>(fm.horizontalAdvance(w)));
    }
    i = j;
  }
  words_.insert(std::move(key), best);
  return best;
}

void QtTextSystem::end_frame() {
  lines_.rotate();
  wraps_.rotate();
  words_.rotate();
}

}  // namespace vy::ui::qt
