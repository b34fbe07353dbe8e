// The editing model's operations.

#include "app/components/text_editing/text_editing_model.h"

#include <algorithm>
#include <utility>

#include "core/support/unicode.h"

namespace vy::app {
namespace {

EditEffects redraw_reporting(std::vector<EditReport> reports) {
  EditEffects effects;
  effects.reports = std::move(reports);
  effects.redraw = true;
  return effects;
}

}  // namespace

TextEditingModel::TextEditingModel(std::string placeholder)
    : content_(std::make_shared<GapText>()), placeholder_(std::move(placeholder)) {}

const std::string& TextEditingModel::displayed_text() const {
  return content_->empty() ? placeholder_ : content_->str();
}

std::size_t TextEditingModel::caret() const {
  return selection_reversed_ ? selected_range_.start : selected_range_.end;
}

LineStarts TextEditingModel::line_starts() const {
  if (!line_starts_) line_starts_.emplace(line_start_offsets(content_->str()));
  return line_starts_->view();
}

std::size_t TextEditingModel::widest_row() const {
  if (!row_lengths_) row_lengths_.emplace(content_->str(), line_starts());
  return row_lengths_->widest_row();
}

std::size_t TextEditingModel::characters_of_row(std::size_t row) const {
  if (!row_lengths_) row_lengths_.emplace(content_->str(), line_starts());
  return row_lengths_->characters(row);
}

std::size_t TextEditingModel::line_end(std::size_t row) const {
  const LineStarts starts = line_starts();
  if (row + 1 >= starts.size()) return content_->size();
  // The row ends at its line feed, or at the CR of a CR LF pair before it.
  const std::size_t feed = starts[row + 1] - 1;
  return feed > starts[row] && (*content_)[feed - 1] == '\r' ? feed - 1 : feed;
}

std::string_view TextEditingModel::row_text(std::size_t row, std::string& scratch) const {
  const std::size_t start = line_starts()[row];
  return content_->view(start, line_end(row) - start, scratch);
}

std::string_view TextEditingModel::row_with_break(std::size_t row, std::string& scratch) const {
  const LineStarts starts = line_starts();
  const std::size_t end = row + 1 < starts.size() ? starts[row + 1] : content_->size();
  return content_->view(starts[row], end - starts[row], scratch);
}

// A part of a long row reaches this far on each side of its offset.
constexpr std::size_t kRowPartReach = 8 * 1024;

TextEditingModel::RowPart TextEditingModel::row_part_near(std::size_t row, std::size_t offset,
                                                          std::string& scratch) const {
  const LineStarts starts = line_starts();
  const std::size_t row_start = starts[row];
  const std::size_t row_end = row + 1 < starts.size() ? starts[row + 1] : content_->size();
  if (row_end - row_start <= 4 * kRowPartReach) {
    return {row_start, row_with_break(row, scratch), true};
  }
  std::size_t from = offset > row_start + kRowPartReach ? offset - kRowPartReach : row_start;
  // The part ends on a character's start, so its last character is whole.
  std::size_t to = std::min(row_end, offset + kRowPartReach);
  while (to < row_end && (static_cast<unsigned char>((*content_)[to]) & 0xC0) == 0x80) ++to;
  if (from > row_start) {
    // The part starts where no cluster rule looks further back: at a printable ASCII character
    // after an ASCII one that is no CR (a break, and nothing before it joins what follows). Where
    // none is near, the row is read whole.
    const std::size_t limit = from + kRowPartReach / 2;
    auto sure_start = [&](std::size_t at) {
      const auto before = static_cast<unsigned char>((*content_)[at - 1]);
      const auto here = static_cast<unsigned char>((*content_)[at]);
      return before < 0x80 && before != '\r' && here >= 0x20 && here <= 0x7E;
    };
    std::size_t at = from + 1;
    while (at < limit && !sure_start(at)) ++at;
    if (at >= limit) return {row_start, row_with_break(row, scratch), true};
    from = at;
  }
  return {from, content_->view(from, to - from, scratch), to == row_end};
}

std::uint32_t TextEditingModel::row_characters(std::size_t row) const {
  std::string scratch;
  return characters_in(row_text(row, scratch));
}

void TextEditingModel::set_content(std::string text) {
  content_ = std::make_shared<GapText>(std::move(text));
  ++content_revision_;
  utf16_mark_ = {};
  line_starts_.reset();
  row_lengths_.reset();
}

EditEffects TextEditingModel::set_text(std::string text) {
  set_content(std::move(text));
  selected_range_ = {content_->size(), content_->size()};
  marked_range_.reset();
  return redraw_reporting({});
}

EditEffects TextEditingModel::set_text_changing(std::size_t start, std::size_t end,
                                                std::string text) {
  end = std::min(end, content_->size());
  start = std::min(start, end);
  if (start == 0 && end == content_->size()) return set_text(std::move(text));
  replace_content({start, end}, text);
  selected_range_ = {content_->size(), content_->size()};
  marked_range_.reset();
  return redraw_reporting({});
}

EditEffects TextEditingModel::clear() {
  set_content({});
  selected_range_ = {};
  selection_reversed_ = false;
  marked_range_.reset();
  return redraw_reporting({});
}

// The operations on one offset read only the row holding it (with its line break): neither a
// cluster nor a character nor a CR LF pair spans a line feed.
std::size_t TextEditingModel::valid_offset(std::size_t offset) const {
  if (offset >= content_->size()) return content_->size();
  const std::size_t row = row_of_offset(line_starts(), offset);
  std::string scratch;
  const RowPart part = row_part_near(row, offset, scratch);
  return part.start +
         outside_line_break(part.text, character_start(part.text, offset - part.start));
}

EditEffects TextEditingModel::move_to(std::size_t offset) {
  offset = valid_offset(offset);
  selected_range_ = {offset, offset};
  return redraw_reporting({caret_moved(offset)});
}

EditEffects TextEditingModel::select_to(std::size_t offset) {
  offset = valid_offset(offset);
  if (selection_reversed_) {
    selected_range_.start = offset;
  } else {
    selected_range_.end = offset;
  }
  if (selected_range_.end < selected_range_.start) {
    std::swap(selected_range_.start, selected_range_.end);
    selection_reversed_ = !selection_reversed_;
  }
  return redraw_reporting({caret_moved(caret())});
}

std::size_t TextEditingModel::previous_boundary(std::size_t offset) const {
  offset = std::min(offset, content_->size());
  if (offset == 0) return 0;
  const std::size_t row = row_of_offset(line_starts(), offset - 1);
  std::string scratch;
  const RowPart part = row_part_near(row, offset, scratch);
  return part.start + previous_cluster_boundary(part.text, offset - part.start);
}

std::size_t TextEditingModel::next_boundary(std::size_t offset) const {
  if (offset >= content_->size()) return content_->size();
  const std::size_t row = row_of_offset(line_starts(), offset);
  std::string scratch;
  const RowPart part = row_part_near(row, offset, scratch);
  const std::size_t next = next_cluster_boundary(part.text, offset - part.start);
  // A cluster reaching past the part's end (thousands of combining marks) is found in the row.
  if (next < part.text.size() || part.ends_row) return part.start + next;
  const std::size_t start = line_starts()[row];
  return start + next_cluster_boundary(row_with_break(row, scratch), offset - start);
}

RowCol TextEditingModel::offset_to_row_col(std::size_t offset) const {
  const std::size_t row = row_of_offset(line_starts(), offset);
  const std::size_t start = line_starts()[row];
  return {row, offset > start ? offset - start : 0};
}

std::size_t TextEditingModel::row_col_to_offset(std::size_t row, std::size_t column) const {
  const LineStarts starts = line_starts();
  if (row >= starts.size()) return content_->size();
  const std::size_t start = starts[row];
  const std::size_t end = line_end(row);
  std::string scratch;
  return start + character_start(row_with_break(row, scratch), std::min(column, end - start));
}

TextEditingModel::Utf16Mark TextEditingModel::utf16_mark_at(std::size_t offset) const {
  offset = std::min(offset, content_->size());
  std::string scratch;
  // A character that holds the offset starts at most 3 bytes before it and ends 4 after.
  const std::size_t near = offset >= 4 ? offset - 4 : 0;
  const std::size_t start =
      near + character_start(content_->view(near, offset - near + 4, scratch), offset - near);
  Utf16Mark& mark = utf16_mark_;
  if (start >= mark.offset) {
    mark.units += utf16_length(content_->view(mark.offset, start - mark.offset, scratch));
  } else if (start < mark.offset - start) {
    mark.units = utf16_length(content_->view(0, start, scratch));
  } else {
    mark.units -= utf16_length(content_->view(start, mark.offset - start, scratch));
  }
  mark.offset = start;
  return mark;
}

// A conversion reads from a character start before the answer (the mark, or one it moves to) only
// as far as the answer can lie: a character before the offset ends within 3 bytes after it, and a
// UTF-16 unit takes at most 3 bytes.
std::size_t TextEditingModel::offset_to_utf16(std::size_t offset) const {
  const Utf16Mark from = utf16_mark_at(offset);
  std::string scratch;
  const std::size_t reach = std::min(offset, content_->size()) - from.offset + 4;
  return from.units +
         app::offset_to_utf16(content_->view(from.offset, reach, scratch), offset - from.offset);
}

std::size_t TextEditingModel::offset_from_utf16(std::size_t utf16_offset) const {
  Utf16Mark from = utf16_mark_;
  if (utf16_offset < from.units) {
    // Far enough back that fewer units than asked for lie before it: every 3 bytes hold a unit.
    const std::size_t back = 3 * (from.units - utf16_offset) + 8;
    from = utf16_mark_at(from.offset > back ? from.offset - back : 0);
  }
  std::string scratch;
  const std::size_t reach = 3 * std::min(utf16_offset - from.units, content_->size()) + 8;
  return from.offset + app::offset_from_utf16(content_->view(from.offset, reach, scratch),
                                              utf16_offset - from.units);
}

ui::Utf16Range TextEditingModel::range_to_utf16(ByteRange range) const {
  return {offset_to_utf16(range.start), offset_to_utf16(range.end)};
}

ByteRange TextEditingModel::range_from_utf16(ui::Utf16Range range) const {
  const std::size_t start = offset_from_utf16(std::min(range.start, range.end));
  const std::size_t end = offset_from_utf16(std::max(range.start, range.end));
  return {start, end};
}

EditEffects TextEditingModel::move_left() {
  if (!selected_range_.empty()) return move_to(selected_range_.start);
  return move_to(previous_boundary(caret()));
}

EditEffects TextEditingModel::move_right() {
  if (!selected_range_.empty()) return move_to(selected_range_.end);
  return move_to(next_boundary(caret()));
}

EditEffects TextEditingModel::select_left() {
  return select_to(previous_boundary(caret()));
}

EditEffects TextEditingModel::select_right() {
  return select_to(next_boundary(caret()));
}

std::size_t TextEditingModel::offset_above() const {
  const RowCol at = offset_to_row_col(caret());
  return at.row == 0 ? 0 : row_col_to_offset(at.row - 1, at.column);
}

std::size_t TextEditingModel::offset_below() const {
  const RowCol at = offset_to_row_col(caret());
  if (at.row + 1 >= line_starts().size()) return content_->size();
  return row_col_to_offset(at.row + 1, at.column);
}

EditEffects TextEditingModel::move_up() {
  return move_to(offset_above());
}

EditEffects TextEditingModel::move_down() {
  return move_to(offset_below());
}

EditEffects TextEditingModel::select_up() {
  return select_to(offset_above());
}

EditEffects TextEditingModel::select_down() {
  return select_to(offset_below());
}

EditEffects TextEditingModel::move_to_line_start() {
  return move_to(line_starts()[offset_to_row_col(caret()).row]);
}

EditEffects TextEditingModel::move_to_line_end() {
  return move_to(line_end(offset_to_row_col(caret()).row));
}

EditEffects TextEditingModel::select_all() {
  EditEffects effects = move_to(0);
  effects.append(select_to(content_->size()));
  return effects;
}

ByteRange TextEditingModel::target_range() const {
  return marked_range_ ? *marked_range_ : selected_range_;
}

void TextEditingModel::update_line_starts(ByteRange replaced, std::string_view text,
                                          std::optional<std::uint32_t> removed_characters) {
  if (!line_starts_) return;
  // A start follows its line feed: those of the replaced bytes go, later ones shift by the change
  // in length (the table defers that), and the inserted text's come in between.
  LineStartTable& starts = *line_starts_;
  const std::size_t gone = starts.upper_bound(replaced.start);
  const std::size_t kept = starts.upper_bound(replaced.end);
  std::vector<std::size_t> added;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    added.push_back(replaced.start + at + 1);
  }
  starts.replace(gone, kept, added, text.size() - (replaced.end - replaced.start));
  if (!row_lengths_) return;
  if (removed_characters && added.empty() && kept == gone) {
    // Within one row: its count changes by what the edit took and gave, however long the row.
    const std::size_t row = gone - 1;
    const std::uint32_t count = static_cast<std::uint32_t>(row_lengths_->characters(row)) -
                                *removed_characters + characters_in(text);
    row_lengths_->replace_rows(row, 1, std::span<const std::uint32_t>(&count, 1));
    return;
  }
  std::vector<std::uint32_t> counts;
  for (std::size_t row = gone - 1; row < gone + added.size(); ++row)
    counts.push_back(row_characters(row));
  row_lengths_->replace_rows(gone - 1, kept - gone + 1, counts);
}

void TextEditingModel::replace_content(ByteRange range, std::string_view text) {
  // The UTF-16 mark stays before the edit, where the text keeps its bytes.
  if (utf16_mark_.offset > range.start) utf16_mark_at(range.start);
  std::optional<std::uint32_t> removed_characters;
  // A line break, or a CR that may end a row before one, changes where rows end: counted anew.
  if (row_lengths_ && text.find_first_of("\r\n") == std::string_view::npos &&
      (range.start == 0 || (*content_)[range.start - 1] != '\r')) {
    std::string scratch;
    const std::string_view removed = content_->view(range.start, range.end - range.start, scratch);
    if (removed.find_first_of("\r\n") == std::string_view::npos)
      removed_characters = characters_in(removed);
  }
  if (content_.use_count() == 1) {
    content_->replace(range.start, range.end - range.start, text);
  } else {
    // A snapshot shares the content: it keeps its own bytes, and the new content is built from
    // the two pieces around the gap in one pass.
    std::string updated;
    updated.reserve(content_->size() - (range.end - range.start) + text.size());
    std::size_t at = 0;
    for (const std::string_view piece : content_->pieces()) {
      // The piece's bytes before the range, then (once) the new text, then those after it.
      const std::size_t end = at + piece.size();
      if (at < range.start) updated.append(piece.substr(0, std::min(end, range.start) - at));
      if (end >= range.start && updated.size() == range.start) updated.append(text);
      if (end > range.end) updated.append(piece.substr(std::max(at, range.end) - at));
      at = end;
    }
    content_ = std::make_shared<GapText>(std::move(updated));
  }
  ++content_revision_;
  update_line_starts(range, text, removed_characters);
}

EditEffects TextEditingModel::replace(ByteRange range, std::string_view text) {
  replace_content(range, text);
  std::size_t caret_at = range.start + text.size();
  // An edit that brings a CR and an LF together around the caret (a pasted "x\r" before a line
  // end, a Backspace or Delete between them) leaves the caret before the pair, never inside it.
  if (caret_at > 0 && caret_at < content_->size() && (*content_)[caret_at - 1] == '\r' &&
      (*content_)[caret_at] == '\n') {
    --caret_at;
  }
  selected_range_ = {caret_at, caret_at};
  marked_range_.reset();
  EditEffects effects = redraw_reporting({text_changed(), caret_moved(caret_at)});
  effects.edits.push_back(ContentEdit{range.start, range.end, std::string(text)});
  return effects;
}

EditEffects TextEditingModel::delete_selection() {
  return replace(target_range(), {});
}

EditEffects TextEditingModel::delete_towards(std::size_t boundary) {
  if (boundary == caret()) return {};
  EditEffects effects = select_to(boundary);
  effects.append(delete_selection());
  return effects;
}

EditEffects TextEditingModel::backspace() {
  if (!selected_range_.empty()) return delete_selection();
  return delete_towards(previous_boundary(caret()));
}

EditEffects TextEditingModel::delete_forward() {
  if (!selected_range_.empty()) return delete_selection();
  return delete_towards(next_boundary(caret()));
}

EditEffects TextEditingModel::insert_newline() {
  return replace(target_range(), "\n");
}

EditEffects TextEditingModel::copy() const {
  EditEffects effects;
  if (!selected_range_.empty()) {
    effects.clipboard_text =
        content_->substr(selected_range_.start, selected_range_.end - selected_range_.start);
  }
  return effects;
}

EditEffects TextEditingModel::cut() {
  if (selected_range_.empty()) return {};
  EditEffects effects = copy();
  effects.append(delete_selection());
  return effects;
}

EditEffects TextEditingModel::paste(std::optional<std::string_view> clipboard_text) {
  if (!clipboard_text || clipboard_text->empty()) return {};
  return replace(target_range(), *clipboard_text);
}

std::string TextEditingModel::text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted) const {
  const ByteRange bytes = range_from_utf16(range);
  if (adjusted != nullptr) *adjusted = range_to_utf16(bytes);
  return content_->substr(bytes.start, bytes.end - bytes.start);
}

ui::Utf16Selection TextEditingModel::selected_text_range() const {
  return {range_to_utf16(selected_range_), selection_reversed_};
}

std::optional<ui::Utf16Range> TextEditingModel::marked_text_range() const {
  if (!marked_range_) return std::nullopt;
  return range_to_utf16(*marked_range_);
}

EditEffects TextEditingModel::unmark_text() {
  marked_range_.reset();
  return {};
}

EditEffects TextEditingModel::replace_text_in_range(std::optional<ui::Utf16Range> range,
                                                    std::string_view text) {
  return replace(range ? range_from_utf16(*range) : target_range(), text);
}

EditEffects TextEditingModel::replace_and_mark_text_in_range(
    std::optional<ui::Utf16Range> range, std::string_view text,
    std::optional<ui::Utf16Range> selection) {
  const std::size_t start = (range ? range_from_utf16(*range) : target_range()).start;
  EditEffects effects = replace_text_in_range(range, text);
  if (!text.empty()) marked_range_ = ByteRange{start, start + text.size()};
  if (selection) {
    const std::size_t from =
        app::offset_from_utf16(text, std::min(selection->start, selection->end));
    const std::size_t to = app::offset_from_utf16(text, std::max(selection->start, selection->end));
    selected_range_ = {start + from, start + to};
    effects.reports.back() = caret_moved(caret());
  }
  return effects;
}

EditEffects TextEditingModel::on_mouse_down(std::size_t offset, bool extend_selection) {
  is_selecting_ = true;
  return extend_selection ? select_to(offset) : move_to(offset);
}

EditEffects TextEditingModel::on_mouse_move(std::size_t offset) {
  if (!is_selecting_) return {};
  return select_to(offset);
}

EditEffects TextEditingModel::on_mouse_up() {
  is_selecting_ = false;
  return {};
}

}  // namespace vy::app
