// Row texts: the lines of both texts as far as rows show them, long lines marked by content.
//
// The line diff only asks whether two lines are equal, and a row shows at most kRowShownBytes of
// its line, cut by the bytes up to kRowShownBytes inclusive. So a line of up to
// kRowShownBytes + 1 bytes is kept as it is, and a longer one by those bytes and a mark of
// kMarkBytes: a kept line is never as long as a marked one, and two marked lines are equal exactly
// when their marks are, which are equal exactly when the whole lines are.

#include "app/components/diff_view/diff_row_texts.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace vy::app {
namespace {

// The bytes of a line kept before its mark.
constexpr std::size_t kKept = kRowShownBytes + 1;
// A mark: a control byte and eight hex digits, never a line break or a CR.
constexpr std::size_t kMarkBytes = 9;

void write_mark(std::string& out, std::size_t at, std::uint32_t mark) {
  char digits[kMarkBytes + 1];
  std::snprintf(digits, sizeof digits, "\x01%08x", mark);
  out.replace(at, kMarkBytes, digits, kMarkBytes);
}

}  // namespace

RowTexts::RowTexts(std::size_t saved_size, std::size_t text_size, std::size_t head,
                   std::size_t tail)
    : head_(head), tail_(tail) {
  const std::size_t shorter = std::min(saved_size, text_size);
  // The shared start and end never overlap in the shorter text.
  head_ = std::min(head_, shorter);
  tail_ = std::min(tail_, shorter - head_);
  scans_[0].size = saved_size;
  scans_[1].size = text_size;
}

void RowTexts::add(TextSide side, std::string_view bytes) {
  Scan& scan = scans_[index(side)];
  while (!bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    const std::string_view part = bytes.substr(0, lf);
    // One byte beyond what a long line keeps: a CR before the LF of a line kept whole.
    if (scan.raw <= kKept) scan.out.append(part.substr(0, kKept + 1 - scan.raw));
    if (!part.empty()) scan.last = part.back();
    scan.raw += part.size();
    scan.at += part.size();
    if (lf == std::string_view::npos) break;
    ++scan.at;
    end_line(side, true);
    bytes.remove_prefix(lf + 1);
  }
  if (scan.at == scan.size && scan.raw > 0) end_line(side, false);
}

void RowTexts::end_line(TextSide side, bool ended_by_lf) {
  Scan& scan = scans_[index(side)];
  // A CR right before the LF is not part of the line.
  const bool cr = ended_by_lf && scan.raw > 0 && scan.last == '\r';
  const std::size_t length = scan.raw - (cr ? 1 : 0);
  if (length <= kKept) {
    // Kept whole, with its CR if it had one (the split drops it as it does from the text).
    if (ended_by_lf) scan.out += '\n';
  } else {
    scan.out.resize(scan.line_out + kKept);
    const std::size_t mark_at = scan.out.size();
    scan.out.append(kMarkBytes, '\x01');
    if (ended_by_lf) scan.out += '\n';
    const bool in_head = ended_by_lf && scan.line_start + scan.raw + 1 <= head_;
    const bool in_tail = scan.line_start > scan.size - tail_;
    long_lines_.push_back({side, scan.line_start, length, mark_at, in_head, in_tail});
  }
  scan.line_start = scan.at;
  scan.line_out = scan.out.size();
  scan.raw = 0;
  scan.last = 0;
}

bool RowTexts::known_equal(const LongLine& line, const LongLine& known) const {
  if (line.side == known.side || line.length != known.length) return false;
  if (line.in_head && known.in_head) return line.start == known.start;
  if (line.in_tail && known.in_tail) {
    return scans_[index(line.side)].size - line.start ==
           scans_[index(known.side)].size - known.start;
  }
  return false;
}

RowTexts::Marked RowTexts::mark_long_lines(const SameBytes& same) {
  // By length, then saved before current: a line's counterpart by place comes before it.
  std::vector<std::size_t> order(long_lines_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const LongLine& x = long_lines_[a];
    const LongLine& y = long_lines_[b];
    return x.length != y.length ? x.length < y.length : x.side < y.side;
  });
  std::size_t budget = scans_[0].size + scans_[1].size;
  std::uint32_t next_mark = 0;
  std::vector<std::size_t> group;   // earlier lines of the current length
  std::vector<std::size_t> firsts;  // of those, the first line of each mark
  for (std::size_t k = 0; k < order.size(); ++k) {
    LongLine& line = long_lines_[order[k]];
    if (k == 0 || long_lines_[order[k - 1]].length != line.length) {
      group.clear();
      firsts.clear();
    }
    const auto counterpart = std::find_if(group.begin(), group.end(), [&](std::size_t other) {
      return known_equal(line, long_lines_[other]);
    });
    std::optional<std::uint32_t> mark;
    if (counterpart != group.end()) mark = long_lines_[*counterpart].mark;
    for (std::size_t i = 0; !mark && i < firsts.size(); ++i) {
      const LongLine& first = long_lines_[firsts[i]];
      // The kept bytes first: lines that differ there differ.
      const std::string_view a(scans_[index(line.side)].out.data() + line.mark_at - kKept, kKept);
      const std::string_view b(scans_[index(first.side)].out.data() + first.mark_at - kKept, kKept);
      if (a != b) continue;
      if (line.length > budget) return Marked::TooCostly;
      budget -= line.length;
      const std::optional<bool> equal =
          same(line.side, line.start, first.side, first.start, line.length);
      if (!equal) return Marked::Moved;
      if (*equal) mark = first.mark;
    }
    if (!mark) {
      mark = next_mark++;
      firsts.push_back(order[k]);
    }
    line.mark = *mark;
    group.push_back(order[k]);
  }
  for (const LongLine& line : long_lines_)
    write_mark(scans_[index(line.side)].out, line.mark_at, line.mark);
  return Marked::Done;
}

std::string row_shown_text(std::string& text) {
  if (text.size() <= kRowShownBytes) return std::move(text);
  std::size_t cut = kRowShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "\u2026";
}

std::pair<std::string, std::string> row_texts_of(std::string_view saved, std::string_view text,
                                                 std::size_t head, std::size_t tail) {
  RowTexts texts(saved.size(), text.size(), head, tail);
  texts.add(TextSide::Saved, saved);
  texts.add(TextSide::Current, text);
  const auto side = [&](TextSide s) { return s == TextSide::Saved ? saved : text; };
  const RowTexts::Marked marked = texts.mark_long_lines([&](TextSide a_side, std::size_t a,
                                                            TextSide b_side, std::size_t b,
                                                            std::size_t length) {
    return std::optional<bool>(side(a_side).substr(a, length) == side(b_side).substr(b, length));
  });
  if (marked != RowTexts::Marked::Done) return {std::string(saved), std::string(text)};
  return {std::move(texts.saved()), std::move(texts.text())};
}

}  // namespace vy::app
