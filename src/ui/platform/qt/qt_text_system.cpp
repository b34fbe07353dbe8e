/*
 * Shapes lines of text with QTextLayout, wraps and measures paragraphs, and keeps the results in
 * caches keyed by the raw bytes of the input. Callers count in UTF-8 bytes and Qt in UTF-16 units,
 * so a shaped line holds its text in both forms and converts offsets on the way in and out. The
 * line is laid out once, in its constructor; glyph runs of part of it, ink boxes and break offsets
 * are worked out on first request and kept. Const methods write these kept values without a lock,
 * so two threads must not use one line at once.
 */
#include "ui/platform/qt/qt_text_system.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/support/unicode.h"
#include "ui/platform/qt/glyph_ink.h"
#include "ui/platform/qt/start_up_work.h"

namespace vy::ui::qt {
namespace {

// The order matters: Qt tries the families from first to last.
QStringList families_for(const std::string& family) {
  QStringList out;
  for (const auto& f : TextSystem::fallback_families(family)) out << QString::fromStdString(f);
  return out;
}

QColor to_qcolor(const Rgba& c) {
  return QColor::fromRgbF(c.r, c.g, c.b, c.a);
}

// Converted with the same decoder as the offset mapping (invalid bytes become U+FFFD), so Qt's
// positions and the byte offsets always describe the same text.
QString to_qstring(std::string_view text) {
  const std::u16string units = vy::utf8_to_utf16(text);
  return QString(reinterpret_cast<const QChar*>(units.data()),
                 static_cast<qsizetype>(units.size()));
}

// Fit for plain values only: a type that owns memory would put its pointer in the key instead of
// its contents, which is why strings are appended by length and characters.
template <class T>
void append_raw(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Cache keys: raw bytes, not formatted numbers (formatting floats showed up in frame profiles).
void append_font(std::string& key, const Font& f, float px) {
  // The length comes first to mark where the name ends; otherwise the name's last bytes and the
  // weight's first could be divided in more than one way, and two fonts could share a key.
  append_raw(key, f.family.size());
  key += f.family;
  append_raw(key, f.weight);
  append_raw(key, f.italic);
  append_raw(key, px);
}

}  // namespace

QFont make_font(const Font& font, float px) {
  // Every text measure and shape starts from a font: the database read in at start comes first.
  await_start_up_fonts();
  QFont f;
  f.setFamilies(families_for(font.family));
  // The size becomes a whole number of pixels, at least 1: 13.4 gives 13, 13.5 gives 14 and 0.2
  // gives 1.
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
  // The clamp keeps the cast within Qt's named weights, Thin (100) to Black (900).
  f.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 100, 900)));
  f.setItalic(font.italic);
  f.setStyleStrategy(QFont::PreferAntialias);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

namespace {

// QFont construction (family lists, resolution) showed up in frame profiles: fonts are kept.
const QFont& cached_font(const Font& font, float px) {
  struct Entry {
    Font font;
    float px;
    QFont qfont;
  };
  // Each thread has its own list, so the search needs no lock.
  static thread_local std::vector<Entry> fonts;
  for (const auto& e : fonts) {
    if (e.px == px && e.font == font) return e.qfont;
  }
  // The entry added first goes, however recently it was used. The test comes before the push, so
  // the list holds up to 65 fonts, few enough for a linear search.
  if (fonts.size() > 64) fonts.erase(fonts.begin());
  fonts.push_back({font, px, make_font(font, px)});
  return fonts.back().qfont;
}

bool is_ascii(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass as
  // ASCII. Empty text counts as ASCII.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

QtShapedLine::QtShapedLine(std::string text, float font_size, const std::vector<TextRun>& runs)
    : text_(std::move(text)), font_size_(font_size) {
  // In ASCII text one byte is one UTF-16 unit, so to_byte and to_u16 can return the offset itself,
  // limited to the text's length.
  ascii_ = is_ascii(text_);
  qtext_ = ascii_ ? QString::fromLatin1(text_.data(), static_cast<qsizetype>(text_.size()))
                  : to_qstring(text_);

  Font base = runs.empty() ? Font{} : runs.front().font;
  const QFont& base_font = cached_font(base, font_size);
  layout_ = std::make_unique<QTextLayout>(qtext_, base_font);
  // Colours are painted from formats_; Qt needs formats only where the font changes.
  bool needs_formats = std::any_of(runs.begin(), runs.end(), [&](const TextRun& r) {
    // Underline and strikethrough are set through the format, so they need one even where the font
    // stays the same.
    return !(r.font == base) || r.underline || r.strikethrough;
  });
  QList<QTextLayout::FormatRange> formats;
  std::size_t at = 0;
  int at_u16 = 0;
  for (std::size_t r = 0; r < runs.size() && at < text_.size(); ++r) {
    // The last run reaches the end of the text whatever its length says: over 10 bytes, runs of 4
    // and 3 cover 0 to 4 and 4 to 10. Runs that would start past the end are left out by the
    // loop's condition.
    std::size_t end =
        r + 1 == runs.size() ? text_.size() : std::min(text_.size(), at + runs[r].len);
    // Runs are consecutive: convert each once rather than re-scanning from the line start.
    const int end_u16 = to_u16(end);
    if (needs_formats) {
      QTextLayout::FormatRange fr;
      fr.start = at_u16;
      fr.length = end_u16 - at_u16;
      fr.format.setFont(cached_font(runs[r].font, font_size));
      if (runs[r].underline) fr.format.setFontUnderline(true);
      if (runs[r].strikethrough) fr.format.setFontStrikeOut(true);
      formats.append(fr);
    }
    // Neighbouring runs of one colour paint as one glyph run.
    QColor color = to_qcolor(runs[r].color);
    // A line in a single colour ends up with one entry here, which lets make_glyph_runs ask for
    // the range without cutting it by colour.
    if (!formats_.empty() && formats_.back().color == color && formats_.back().end == at_u16) {
      formats_.back().end = end_u16;
    } else {
      formats_.push_back({at_u16, end_u16, color});
    }
    // Backgrounds keep byte offsets, whereas the entries of formats_ are in UTF-16 units.
    if (runs[r].background) backgrounds_.push_back({at, end, to_qcolor(*runs[r].background)});
    // This paint can reach outside the glyphs' ink, so ink_rows must not answer from the glyphs
    // alone.
    if (runs[r].background || runs[r].underline || runs[r].strikethrough)
      paints_beyond_glyphs_ = true;
    at = end;
    at_u16 = end_u16;
  }
  if (needs_formats) layout_->setFormats(formats);
  // One line: no wrap mode is needed at this width (and asking for none slows glyph runs down).
  layout_->setCacheEnabled(true);
  layout_->beginLayout();
  QTextLine line = layout_->createLine();
  if (line.isValid()) {
    // Setting the width is what fills the line with text, and it has to happen before endLayout.
    // The huge value leaves ordinary text no reason to wrap.
    line.setLineWidth(1e7);
  }
  layout_->endLayout();
  if (line.isValid()) {
    width_ = static_cast<float>(line.naturalTextWidth());
    ascent_ = static_cast<float>(line.ascent());
    descent_ = static_cast<float>(line.descent());
  }
  // Painting glyph runs is cheaper than QTextLayout::draw; the painter fills backgrounds itself.
  if (line.isValid()) glyph_runs_ = make_glyph_runs(0, static_cast<int>(qtext_.size()));
  if (ascent_ + descent_ <= 0) {
    QFontMetricsF fm(base_font);
    ascent_ = static_cast<float>(fm.ascent());
    descent_ = static_cast<float>(fm.descent());
  }
}

std::vector<QtShapedLine::ColouredRun> QtShapedLine::make_glyph_runs(int from, int to) const {
  std::vector<ColouredRun> out;
  if (layout_->lineCount() == 0) return out;
  // The range is in UTF-16 units. With one colour or none there is nothing to cut by colour; a
  // line shaped without runs paints black.
  if (formats_.size() <= 1 && to > from) {
    QColor color = formats_.empty() ? QColor(Qt::black) : formats_.front().color;
    // The whole line is cheaper to ask for than a range of it.
    bool whole = from == 0 && to >= static_cast<int>(qtext_.size());
    for (auto& g : whole ? layout_->glyphRuns() : layout_->glyphRuns(from, to - from))
      out.push_back({g, color, std::nullopt});
    return out;
  }
  for (const auto& f : formats_) {
    // Each colour is cut to the range asked for: entries 0 to 4 and 4 to 9, asked for 2 to 6, give
    // 2 to 4 and 4 to 6. An entry outside the range comes out empty and is skipped.
    int a = std::max(from, f.start), b = std::min(to, f.end);
    if (b <= a) continue;
    for (auto& g : layout_->glyphRuns(a, b - a)) out.push_back({g, f.color, std::nullopt});
  }
  return out;
}

const std::vector<QtShapedLine::ColouredRun>& QtShapedLine::glyph_runs(std::size_t start,
                                                                       std::size_t end) const {
  // Clamped before the lookup, so that every end past the text finds the same kept entry.
  end = std::min(end, text_.size());
  if (start == 0 && end == text_.size()) return glyph_runs_;
  for (const auto& [range, runs] : range_runs_) {
    if (range.first == start && range.second == end) return runs;
  }
  // A wrapped paragraph paints a handful of ranges of its line, frame after frame.
  if (range_runs_.size() >= 64) range_runs_.erase(range_runs_.begin());
  // Adding a range can push out an older one, so a caller should not hold the returned reference
  // across requests for other ranges.
  range_runs_.push_back({{start, end}, make_glyph_runs(to_u16(start), to_u16(end))});
  return range_runs_.back().second;
}

namespace {

// Each glyph's ink placed where the run puts it, in order.
template <class F>
void for_each_glyph_ink(const QGlyphRun& run, F f) {
  GlyphInk::OfFont& ink = GlyphInk::for_font(run.rawFont());
  const QList<quint32> glyphs = run.glyphIndexes();
  const QList<QPointF> positions = run.positions();
  // Bounded by both lists, so an index without a position is passed over instead of reading past
  // the end.
  for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
    f(ink(glyphs[i]).translated(positions[i]));
}

}  // namespace

// The boxes are stored in the run itself on first request. A glyph without ink, such as a space,
// keeps its place in the list, so box i belongs to glyph i, but it does not enlarge the union.
const QtShapedLine::ColouredRun::Ink& QtShapedLine::glyph_ink(const ColouredRun& run) {
  if (run.ink) return *run.ink;
  ColouredRun::Ink ink;
  ink.glyphs.reserve(static_cast<std::size_t>(run.glyphs.glyphIndexes().size()));
  for_each_glyph_ink(run.glyphs, [&](const QRectF& glyph) {
    ink.glyphs.push_back(glyph);
    if (!glyph.isEmpty()) ink.all = ink.all.isEmpty() ? glyph : ink.all.united(glyph);
  });
  run.ink = std::move(ink);
  return *run.ink;
}

std::optional<ShapedLine::InkRows> QtShapedLine::ink_rows() const {
  // No value means that the rows are unknown, not that the line is blank.
  if (paints_beyond_glyphs_) return std::nullopt;
  if (ink_rows_) return ink_rows_;
  InkRows rows{ascent_, ascent_};  // no ink: the baseline
  bool any = false;
  // Only the rows: the glyphs' own boxes are kept for the runs painted against damage.
  for (const ColouredRun& run : glyph_runs_) {
    for_each_glyph_ink(run.glyphs, [&](const QRectF& glyph) {
      if (glyph.isEmpty()) return;
      // The first inked glyph replaces the baseline value instead of extending it. With the
      // baseline at 12 and a lone apostrophe inked from 3 to 6, the rows are 3 to 6, not 3 to 12.
      rows.top = any ? std::min(rows.top, static_cast<float>(glyph.top()))
                     : static_cast<float>(glyph.top());
      rows.bottom = any ? std::max(rows.bottom, static_cast<float>(glyph.bottom()))
                        : static_cast<float>(glyph.bottom());
      any = true;
    });
  }
  ink_rows_ = rows;
  return rows;
}

const std::vector<std::size_t>& QtShapedLine::break_offsets() const {
  // An empty list is a kept result too, so a line without breaks is scanned only once.
  if (breaks_) return *breaks_;
  std::vector<std::size_t> out;
  bool ascii = std::all_of(text_.begin(), text_.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    // After spaces, and after a hyphen inside a word: what the line-break rules give for ASCII
    // prose and code, without running them.
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 1; i < text_.size(); ++i) {
      char prev = text_[i - 1], c = text_[i];
      // The break falls after the last of several blanks: "a  b" breaks at 3 only. A hyphen needs
      // a letter or digit on both sides, so "well-known" breaks at 5, while " -5" and "a--b" have
      // no break at the hyphen.
      bool after_space = (prev == ' ' || prev == '\t') && c != ' ' && c != '\t';
      bool after_hyphen = prev == '-' && i >= 2 && alnum(text_[i - 2]) && alnum(c);
      if (after_space || after_hyphen) out.push_back(i);
    }
  } else {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, qtext_);
    const int len = static_cast<int>(qtext_.size());
    for (qsizetype p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary()) {
      // The end of the text is a boundary for the finder but no place to break. Offsets are stored
      // as bytes, as in the ASCII branch.
      if (p > 0 && p < len) out.push_back(to_byte(static_cast<int>(p)));
    }
  }
  breaks_ = std::move(out);
  return *breaks_;
}

// An estimate, which shape_line passes to its cache right after construction; the ink rectangles
// are therefore charged before they exist. Ten UTF-16 units count 512 + 10 * 48 = 992 bytes for
// the layout alone.
std::size_t QtShapedLine::memory_bytes() const {
  // QTextLayout keeps about this much per UTF-16 unit (glyphs, advances, offsets, attributes).
  constexpr std::size_t kLayoutPerUnit = 48, kLayoutFixed = 512;
  // A glyph's index, position and ink rectangle (once painted against damage).
  constexpr std::size_t kPerGlyph = sizeof(quint32) + sizeof(QPointF) + sizeof(QRectF);
  std::size_t glyphs = 0;
  for (const auto& run : glyph_runs_)
    glyphs += static_cast<std::size_t>(run.glyphs.glyphIndexes().size());
  const auto units = static_cast<std::size_t>(qtext_.size());
  return sizeof *this + text_.capacity() + units * sizeof(QChar) + kLayoutFixed +
         units * kLayoutPerUnit + glyphs * kPerGlyph + formats_.size() * sizeof(Format) +
         backgrounds_.size() * sizeof(Background);
}

// Reads the place remembered by to_u16 but does not move it. A position before that place is
// counted from the start of the text.
std::size_t QtShapedLine::to_byte(int u16) const {
  if (u16 <= 0) return 0;
  const auto units = static_cast<std::size_t>(u16);
  if (ascii_) return std::min(units, text_.size());
  // From the last place converted when this one lies after it.
  const bool after = units >= known_u16_;
  const std::size_t from = after ? known_byte_ : 0;
  return from + vy::utf16_offset_to_utf8(std::string_view(text_).substr(from),
                                         units - (after ? known_u16_ : 0));
}

int QtShapedLine::to_u16(std::size_t byte) const {
  if (ascii_) return static_cast<int>(std::min(byte, text_.size()));
  // Going forward through a line, each conversion decodes only the stretch since the last one. In
  // "aébc", with byte 3 known as unit 2, byte 4 needs one more character and gives 3; a smaller
  // byte offset starts again from 0.
  const bool after = byte >= known_byte_;
  const std::size_t from = after ? known_byte_ : 0;
  const std::size_t units =
      (after ? known_u16_ : 0) +
      vy::utf8_offset_to_utf16(std::string_view(text_).substr(from), byte - from);
  // Kept only at a character start, where the two offsets name the same place.
  if (byte < text_.size() && (static_cast<unsigned char>(text_[byte]) & 0xC0) != 0x80) {
    known_byte_ = byte;
    known_u16_ = units;
  }
  return static_cast<int>(units);
}

float QtShapedLine::x_for_index(std::size_t index) const {
  // An index at or past the end gives the line's natural width without asking Qt.
  if (index >= text_.size() || layout_->lineCount() == 0) return width_;
  return static_cast<float>(layout_->lineAt(0).cursorToX(to_u16(index)));
}

std::size_t QtShapedLine::closest_index_for_x(float x) const {
  if (text_.empty() || layout_->lineCount() == 0) return 0;
  if (x <= 0) return 0;
  if (x >= width_) return text_.size();
  // Picks the gap between characters nearest to x: for a left-to-right character spanning 10 to
  // 18, x = 15 gives the offset after it, where index_for_x gives the character's own. Points
  // outside the line were already settled as its start or end.
  int pos = layout_->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
  return to_byte(pos);
}

std::optional<std::size_t> QtShapedLine::index_for_x(float x) const {
  // Unlike closest_index_for_x, a point outside the line has no answer; x equal to the width
  // already counts as outside.
  if (text_.empty() || x < 0 || x >= width_ || layout_->lineCount() == 0) return std::nullopt;
  int pos = layout_->lineAt(0).xToCursor(x, QTextLine::CursorOnCharacter);
  std::size_t b = to_byte(pos);
  if (b >= text_.size()) return std::nullopt;
  return b;
}

std::shared_ptr<ShapedLine> QtTextSystem::shape_line(std::string_view text, float font_size,
                                                     const std::vector<TextRun>& runs) {
  // Looked up without allocating: the key is built in a buffer kept between calls.
  static thread_local std::string key;
  key.clear();
  append_raw(key, text.size());
  key.append(text);
  append_raw(key, font_size);
  // The key has to hold whatever changes the shaped line, colours included, because the line
  // carries its own colours. A new field of TextRun that affects painting must be added here, or
  // lines that differ in it would share an entry.
  for (const auto& r : runs) {
    append_font(key, r.font, font_size);
    append_raw(key, r.len);
    append_raw(key, r.color);
    append_raw(key, r.underline);
    append_raw(key, r.strikethrough);
    // The flag tells whether colour bytes follow, so a missing background cannot be confused with
    // the start of the next run.
    append_raw(key, r.background.has_value());
    if (r.background) append_raw(key, *r.background);
  }
  // Callers with the same key share one object, and with it the glyph runs and break offsets it
  // has gathered.
  if (auto* hit = lines_.find(key)) return *hit;
  auto line = std::make_shared<QtShapedLine>(std::string(text), font_size, runs);
  lines_.insert(key, line, line->memory_bytes());
  return line;
}

std::shared_ptr<ShapedLine> QtTextSystem::shape_line_uncached(std::string_view text,
                                                              float font_size,
                                                              const std::vector<TextRun>& runs) {
  // Neither looks in lines_ nor adds to it, so equal calls give separate lines; fonts still come
  // from the thread's list.
  return std::make_shared<QtShapedLine>(std::string(text), font_size, runs);
}

WrappedText QtTextSystem::wrap(std::string_view text, const Font& font, float font_size,
                               std::optional<float> width) {
  std::string key;
  append_raw(key, text.size());
  key.append(text);
  append_font(key, font, font_size);
  // No width means no wrapping, which must not share an entry with any given width.
  append_raw(key, width.has_value());
  if (width) append_raw(key, *width);
  if (auto* hit = wraps_.find(key)) return *hit;

  WrappedText out;
  QFont qfont = make_font(font, font_size);
  std::size_t para_start = 0;
  while (true) {
    // Each paragraph is laid out by itself. A newline at the end leaves an empty last paragraph,
    // so "a\n" gives two lines, starting at 0 and 2.
    std::size_t nl = text.find('\n', para_start);
    std::size_t para_end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view para = text.substr(para_start, para_end - para_start);
    QString q = to_qstring(para);
    QTextLayout layout(q, qfont);
    QTextOption opt;
    opt.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    std::vector<std::pair<int, float>> lines;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      // The width decides where this line ends, and the next createLine goes on from there. A
      // width of zero or less is raised to 1.
      line.setLineWidth(width ? std::max(1.f, *width) : 1e7);
      lines.emplace_back(line.textStart(), static_cast<float>(line.naturalTextWidth()));
    }
    layout.endLayout();
    // Every paragraph contributes at least one line, even if the layout made none.
    if (lines.empty()) lines.emplace_back(0, 0.f);
    for (auto& [u16, w] : lines) {
      // Qt's position counts from the paragraph's start: with para_start 6 and the paragraph "éa
      // b", a line starting at unit 3 lies 4 bytes in, so it is stored as 10.
      const std::size_t byte = vy::utf16_offset_to_utf8(para, static_cast<std::size_t>(u16));
      out.line_starts.push_back(para_start + byte);
      out.line_widths.push_back(w);
      out.width = std::max(out.width, w);
    }
    if (nl == std::string_view::npos) break;
    para_start = nl + 1;
  }
  const std::size_t bytes = sizeof out + out.line_starts.size() * sizeof(std::size_t) +
                            out.line_widths.size() * sizeof(float);
  wraps_.insert(std::move(key), out, bytes);
  return out;
}

// Words are split at spaces, tabs and line ends only, so "well-known" is measured whole although
// break_offsets can divide it. Text without words gives 0.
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
    // The separators are ASCII, and such bytes never occur inside a multi-byte UTF-8 character, so
    // scanning by bytes cannot cut a character in two.
    while (j < text.size() &&
           !(text[j] == ' ' || text[j] == '\n' || text[j] == '\t' || text[j] == '\r'))
      ++j;
    if (j > i) {
      QString w = QString::fromUtf8(text.data() + i, static_cast<qsizetype>(j - i));
      best = std::max(best, static_cast<float>(fm.horizontalAdvance(w)));
    }
    i = j;
  }
  words_.insert(std::move(key), best, sizeof best);
  return best;
}

}  // namespace vy::ui::qt
