// The code input: actions, mouse selection, the input-method protocol and events.

#include "app/components/code_input/code_input.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/components/code_input/code_input_keys.h"
#include "app/components/code_input/code_text_element.h"

namespace vy::app {
namespace {

using Model = TextEditingModel;
using Cx = ui::Context<CodeInput>;

}  // namespace

// Joins a text editing model to the UI: actions, mouse and input-method calls become model
// operations, and the effects these return go through apply, which updates the character counts,
// clipboard, listeners and display. Questions about places on screen are answered from
// painted_lines, built on what the last paint left in painted_. Ordinary rows are shaped whole;
// rows above kLongRowBytes are shaped only around the visible part and placed elsewhere by one
// advance per character, which needs shaping_ set first. While the text is empty, the placeholder
// and its own line starts are displayed instead.
CodeInput::CodeInput(std::string placeholder, ui::FocusHandle focus)
    : model_(placeholder),
      placeholder_line_starts_(line_start_offsets(model_.placeholder())),
      focus_(std::move(focus)) {}

ui::Entity<CodeInput> CodeInput::create(ui::Window&, ui::App& app, std::string placeholder) {
  return app.new_entity<CodeInput>(
      [&](Cx& cx) { return CodeInput(std::move(placeholder), cx.focus_handle()); });
}

void CodeInput::set_text(std::string text, Cx& cx) {
  apply(model_.set_text(std::move(text)), cx);
}

void CodeInput::set_text_changing(std::size_t start, std::size_t end, std::string text, Cx& cx) {
  apply(model_.set_text_changing(start, end, std::move(text)), cx);
}

void CodeInput::set_caret(std::size_t offset, Cx& cx) {
  EditEffects effects = model_.move_to(offset);
  // The caller chose this place, so it gets no CursorMoved back. Other effects still apply, and
  // the redraw is asked for below whatever the model reported.
  effects.reports.clear();
  apply(std::move(effects), cx);
  cx.notify();
}

void CodeInput::emit(CodeInputEvent::Value event, Cx& cx) {
  cx.emit(CodeInputEvent{std::move(event)});
}

void CodeInput::apply(EditEffects effects, Cx& cx) {
  // This must come before the loop, which moves the edits out of effects into the events; the
  // counts need them intact.
  follow_edits(effects);
  if (effects.clipboard_text) cx.app().clipboard().write_text(*effects.clipboard_text);
  std::size_t edit = 0;
  for (const EditReport& report : effects.reports) {
    if (report.kind == EditReport::Kind::TextChanged) {
      // Changes and edits are paired by order: with the reports changed, moved, changed, the first
      // change takes edit 0 and the second edit 1. More changes than edits would throw here. The
      // model has already finished, so each of these events carries the final content and
      // revision, not the state between two edits.
      emit(CodeInputEvent::Changed{model_.shared_content(), std::move(effects.edits.at(edit++)),
                                   model_.content_revision()},
           cx);
    } else {
      emit(CodeInputEvent::CursorMoved{report.caret}, cx);
    }
  }
  if (effects.redraw) cx.notify();
}

const std::string& CodeInput::displayed_text() const {
  return model_.displayed_text();
}

std::uint64_t CodeInput::displayed_revision() const {
  // All placeholder displays share revision 0, so edits that end in empty text again don't make
  // the width cache look stale.
  return model_.text().empty() ? 0 : model_.content_revision();
}

LineStarts CodeInput::displayed_line_starts() const {
  return model_.text().empty() ? LineStarts(placeholder_line_starts_) : model_.line_starts();
}

float CodeInput::content_width(ui::TextSystem& text_system) {
  if (widest_.revision != displayed_revision()) {
    // The model keeps its rows' lengths across edits; the placeholder is counted when shown.
    const std::size_t row = model_.text().empty()
                                ? RowLengths(displayed_text(), displayed_line_starts()).widest_row()
                                : model_.widest_row();
    // The painted width starts again at 0, since a width seen for older text says nothing about
    // this one. The row number is what stays cached; its width is worked out on each call and so
    // follows a change of style.
    widest_ = WidestRow{displayed_revision(), row, 0};
  }
  // character_advance reads this pointer without a check, so it has to be set before the width is
  // taken.
  shaping_ = &text_system;
  // A long row is as wide as its characters' advances (wider ones grow the input when painted).
  const float widest =
      is_long_row(widest_.row)
          ? character_advance() * static_cast<float>(model_.characters_of_row(widest_.row))
          : painted_.rows.shape(text_system, displayed_row(widest_.row, row_scratch_))->width();
  return std::max(widest, widest_.painted_width);
}

float CodeInput::caret_x(ui::TextSystem& text_system) {
  const std::size_t caret = std::min(model_.caret(), model_.text().size());
  const std::size_t row = row_of_offset(model_.line_starts(), caret);
  // Without this, long_row_geometry would return nothing before the first measuring, and a long
  // row would be shaped whole below.
  shaping_ = &text_system;
  if (std::optional<RowGeometry> geometry = long_row_geometry(row)) {
    // The index counts from the start of the row: with line starts 0 and 10, offset 13 is index 3
    // of row 1.
    return geometry->x_for_index(caret - model_.line_starts()[row]);
  }
  const auto& line = painted_.rows.shape(text_system, model_.row_text(row, row_scratch_));
  return line->x_for_index(caret - model_.line_starts()[row]);
}

// The column is in characters, not bytes, and comes back only for a long row; for others the
// caller gets nothing. An offset past the end is taken as the end.
std::optional<std::size_t> CodeInput::long_row_column(std::size_t offset) {
  offset = std::min(offset, model_.text().size());
  const std::size_t row = row_of_offset(model_.line_starts(), offset);
  if (!is_long_row(row)) return std::nullopt;
  return characters_before(row, offset - model_.line_starts()[row]);
}

void CodeInput::follow_edits(const EditEffects& effects) {
  // The kept counts can be adjusted only when these edits are all that happened since they were
  // last in step: counted revision 7 plus 2 edits must equal revision 9. Any gap means a change
  // went by unseen, so the counts are dropped and built again when asked for.
  if (counted_revision_ + effects.edits.size() == model_.content_revision()) {
    for (const ContentEdit& edit : effects.edits)
      long_row_counts_.edited(edit.start, edit.end, edit.text.size());
  } else {
    long_row_counts_.clear();
  }
  counted_revision_ = model_.content_revision();
}

// The range test comes before row_length, which indexes the line starts unchecked. A placeholder
// row is not long here, whatever its length.
bool CodeInput::is_long_row(std::size_t row) const {
  return !model_.text().empty() && row < model_.line_starts().size() &&
         row_length(row) > kLongRowBytes;
}

std::size_t CodeInput::row_length(std::size_t row) const {
  return model_.line_end(row) - model_.line_starts()[row];
}

// One advance stands for every character of a long row, measured on the digit 0 and kept until the
// row style changes. A sample 512 wide gives 512 / 64 = 8. shaping_ must not be null when the
// style is new.
float CodeInput::character_advance() {
  const RowStyle& style = painted_.rows.style();
  if (!advance_ || !(advance_->style == style)) {
    // Many of one character, so the advance keeps the precision the shaper adds them up in.
    constexpr std::size_t kSample = 64;
    const float width = shape_row(*shaping_, std::string(kSample, '0'), style)->width();
    advance_ = Advance{style, width / static_cast<float>(kSample)};
  }
  return advance_->width;
}

std::size_t CodeInput::characters_before(std::size_t row, std::size_t offset) {
  // A second guard beside follow_edits, for a model that has changed before its effects reached
  // apply. Counts of the older text would give wrong places without any error.
  if (counted_revision_ != model_.content_revision()) {
    long_row_counts_.clear();
    counted_revision_ = model_.content_revision();
  }
  return long_row_counts_.before(model_.text(), model_.line_starts()[row], row_length(row), offset);
}

// The reverse of characters_before: from a number of characters to a byte offset within the row,
// with the same guard against old counts.
std::size_t CodeInput::offset_after_characters(std::size_t row, std::size_t characters) {
  if (counted_revision_ != model_.content_revision()) {
    long_row_counts_.clear();
    counted_revision_ = model_.content_revision();
  }
  return long_row_counts_.offset_after(model_.text(), model_.line_starts()[row], row_length(row),
                                       characters);
}

std::optional<LongRowPart> CodeInput::long_row_part(std::size_t row, float left, float right) {
  if (shaping_ == nullptr || !is_long_row(row)) return std::nullopt;
  const float advance = character_advance();
  const auto characters_at = [advance](float x) {
    // Positions left of the row become 0, as casting a negative float to an unsigned type is
    // undefined, and an advance of 0 is kept out of the division.
    return x > 0 && advance > 0 ? static_cast<std::size_t>(x / advance) : std::size_t{0};
  };
  const std::size_t length = row_length(row);
  const std::size_t start = model_.line_starts()[row];
  // The right edge takes one character more, so the one it cuts through is included: with advance
  // 8 and right edge 100, 100 / 8 gives 12, and 13 characters cover it. The left edge rounds down,
  // which includes its cut character already.
  auto [from, to] =
      whole_pieces_around(offset_after_characters(row, characters_at(left)),
                          offset_after_characters(row, characters_at(right) + 1), length);
  // Cut at character starts, so the part shapes whole characters.
  const GapText& text = model_.text();
  const auto character_start = [&](std::size_t at) {
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, so the cut steps back
    // over them: between the bytes C3 A9 it moves to C3. A cut at the row's length stays, because
    // the byte there is no longer part of the row.
    while (at > 0 && at < length && (static_cast<unsigned char>(text[start + at]) & 0xC0) == 0x80)
      --at;
    return at;
  };
  from = character_start(from);
  to = character_start(to);
  LongRowPart part;
  part.start = from;
  part.end = to;
  // The part is placed by counting the characters before it, the same measure LongRowOutside uses,
  // so places inside and outside the shaped part share one scale.
  part.x = advance * static_cast<float>(characters_before(row, from));
  part.line =
      painted_.rows.shape_part(*shaping_, text.view(start + from, to - from, long_row_scratch_));
  return part;
}

std::size_t CodeInput::LongRowOutside::length() const {
  return input_->row_length(row_);
}

float CodeInput::LongRowOutside::x_for_index(std::size_t index) const {
  return input_->character_advance() *
         static_cast<float>(input_->characters_before(row_, std::min(index, length())));
}

std::size_t CodeInput::LongRowOutside::closest_index_for_x(float x) const {
  const float advance = input_->character_advance();
  // The negated test also catches a NaN, which a plain x <= 0 would let through to the rounding.
  if (!(x > 0) || advance <= 0) return 0;
  // Rounds to the nearest gap between characters, unlike long_row_part, which rounds down: with
  // advance 8, x 19 gives 2 and x 20 gives 3.
  const auto characters = static_cast<std::size_t>(std::lround(x / advance));
  return input_->offset_after_characters(row_, characters);
}

std::optional<RowGeometry> CodeInput::long_row_geometry(std::size_t row) {
  std::optional<LongRowPart> part = long_row_part(row, painted_.shown_left, painted_.shown_right);
  if (!part) return std::nullopt;
  // The returned geometry holds a plain pointer to this entry. Entries are held by unique_ptr, so
  // growth of the list leaves them in place, but one that is pushed out is destroyed; use a
  // geometry at once and do not store it.
  auto it = std::find_if(outside_.begin(), outside_.end(),
                         [&](const auto& entry) { return entry.first == row; });
  if (it == outside_.end()) {
    // A handful of long rows are in view at once; the oldest give way.
    if (outside_.size() >= 64) outside_.erase(outside_.begin());
    outside_.emplace_back(row, std::make_unique<LongRowOutside>(*this, row));
    it = std::prev(outside_.end());
  }
  // The shaped line stays alive in the row cache until the sweep after the next paint.
  return RowGeometry{part->line.get(), part->start, part->x, it->second.get()};
}

// The view may point into scratch, so it is good only until the same scratch is used again. The
// callers here shape the row straight away.
std::string_view CodeInput::displayed_row(std::size_t row, std::string& scratch) const {
  if (!model_.text().empty()) return model_.row_text(row, scratch);
  const std::string& text = model_.placeholder();
  const LineStarts starts = placeholder_line_starts_;
  const std::size_t start = starts[row];
  const std::size_t end = line_end_of_row(text, starts, row);
  return std::string_view(text).substr(start, end - start);
}

PaintedLines CodeInput::painted_lines() {
  PaintedLines lines;
  // Before the first paint there is no text system to shape with, so the result has no rows and no
  // row functions.
  if (painted_.text_system == nullptr) return lines;
  const LineStarts starts = displayed_line_starts();
  lines.count = starts.size();
  // The functions read the model when called, while count and line starts are fixed now. Use the
  // result before the next edit, and not beyond the life of this input.
  lines.line = [this](std::size_t row) -> const ui::ShapedLine& {
    return *painted_.rows.shape(*painted_.text_system, displayed_row(row, row_scratch_));
  };
  lines.part = [this](std::size_t row) { return long_row_geometry(row); };
  lines.line_starts = starts;
  lines.bounds = painted_.bounds;
  return lines;
}

std::size_t CodeInput::index_for_mouse_position(ui::Point position) {
  // The size goes along because with empty text the lines are the placeholder's, and an offset
  // into those is no offset into the text.
  return code_index_for_mouse_position(painted_lines(), position, model_.text().size());
}

void CodeInput::mouse_down(const ui::MouseDownEvent& e, Cx& cx) {
  apply(model_.on_mouse_down(index_for_mouse_position(e.position), e.modifiers.shift), cx);
}

void CodeInput::mouse_move(const ui::MouseMoveEvent& e, Cx& cx) {
  // Plain hovering stops here, before any row is looked up or shaped.
  if (!model_.is_selecting()) return;
  apply(model_.on_mouse_move(index_for_mouse_position(e.position)), cx);
}

namespace {

// A handler per action, in the order the actions are listed: each runs a model operation or emits
// an event.
template <ui::ActionType A, class F>
void on(ui::Div& root, Cx& cx, F run) {
  // The operation is copied into the handler, and the context comes in as a parameter when the
  // action fires. Capturing the outer cx would leave a reference to the context of a render that
  // is over.
  root.on_action<A>(cx.listener<A>(
      [run](CodeInput& input, const A&, ui::Window&, Cx& cx) mutable { run(input, cx); }));
}

}  // namespace

ui::AnyElement CodeInput::render(ui::Window&, Cx& cx) {
  using namespace ui;
  namespace a = vy_code_input;
  Div root = div()
                 .flex()
                 .size_full()
                 .key_context(std::string(kCodeInputContext))
                 .track_focus(focus_)
                 .cursor(Cursor::IBeam)
                 .text_size(px(13));
  // Fits model operations that take no argument and return effects. Paste needs the clipboard
  // text, so it has a handler of its own.
  auto edit = [](EditEffects (Model::*op)()) {
    return [op](CodeInput& in, Cx& cx) { in.apply((in.model_.*op)(), cx); };
  };
  auto event = [](CodeInputEvent::Value value) {
    // The value is copied on each call, as one handler can fire many times between renders. These
    // actions leave the model alone; saving, reloading and switching tabs are up to whoever
    // listens.
    return [value](CodeInput& in, Cx& cx) { in.emit(value, cx); };
  };
  on<a::Backspace>(root, cx, edit(&Model::backspace));
  on<a::Delete>(root, cx, edit(&Model::delete_forward));
  on<a::Left>(root, cx, edit(&Model::move_left));
  on<a::Right>(root, cx, edit(&Model::move_right));
  on<a::Up>(root, cx, edit(&Model::move_up));
  on<a::Down>(root, cx, edit(&Model::move_down));
  on<a::SelectLeft>(root, cx, edit(&Model::select_left));
  on<a::SelectRight>(root, cx, edit(&Model::select_right));
  on<a::SelectUp>(root, cx, edit(&Model::select_up));
  on<a::SelectDown>(root, cx, edit(&Model::select_down));
  on<a::SelectAll>(root, cx, edit(&Model::select_all));
  on<a::Home>(root, cx, edit(&Model::move_to_line_start));
  on<a::End>(root, cx, edit(&Model::move_to_line_end));
  on<a::Paste>(root, cx, [](CodeInput& in, Cx& cx) {
    const std::optional<std::string> text = cx.app().clipboard().read_text();
    // The view passed on points into the local text, which lives until the operation is done. A
    // clipboard without text reaches the model as no value, not as an empty string.
    in.apply(in.model_.paste(text ? std::optional<std::string_view>(*text) : std::nullopt), cx);
  });
  on<a::Cut>(root, cx, edit(&Model::cut));
  on<a::Copy>(root, cx, [](CodeInput& in, Cx& cx) { in.apply(in.model_.copy(), cx); });
  on<a::Newline>(root, cx, edit(&Model::insert_newline));
  on<a::Save>(root, cx, event(CodeInputEvent::Save{}));
  on<a::Reload>(root, cx, event(CodeInputEvent::Reload{}));
  on<a::CloseTab>(root, cx, event(CodeInputEvent::CloseTab{}));
  on<a::NextTab>(root, cx, event(CodeInputEvent::NextTab{}));
  on<a::PrevTab>(root, cx, event(CodeInputEvent::PrevTab{}));

  // A release outside the input ends a drag too; movement is seen only over the input.
  auto release = [](CodeInput& in, const MouseUpEvent&, Window&, Cx& cx) {
    in.apply(in.model_.on_mouse_up(), cx);
  };
  return std::move(root)
      .on_mouse_down(MouseButton::Left,
                     cx.listener<MouseDownEvent>([](CodeInput& in, const MouseDownEvent& e, Window&,
                                                    Cx& cx) { in.mouse_down(e, cx); }))
      .on_mouse_up(MouseButton::Left, cx.listener<MouseUpEvent>(release))
      .on_mouse_up_out(MouseButton::Left, cx.listener<MouseUpEvent>(release))
      .on_mouse_move(cx.listener<MouseMoveEvent>(
          [](CodeInput& in, const MouseMoveEvent& e, Window&, Cx& cx) { in.mouse_move(e, cx); }))
      .child(div()
                 .w_full()
                 .p_y(rems(0.25))
                 .p_x(rems(0.5))
                 .rounded(8)
                 .child(CodeTextElement(cx.entity())));
}

std::optional<std::string> CodeInput::text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted,
                                                     ui::Window&, Cx&) {
  return model_.text_for_range(range, adjusted);
}

std::optional<ui::Utf16Selection> CodeInput::selected_text_range(ui::Window&, Cx&) {
  return model_.selected_text_range();
}

std::optional<ui::Utf16Range> CodeInput::marked_text_range(ui::Window&, Cx&) {
  return model_.marked_text_range();
}

void CodeInput::unmark_text(ui::Window&, Cx& cx) {
  apply(model_.unmark_text(), cx);
}

void CodeInput::replace_text_in_range(std::optional<ui::Utf16Range> range, const std::string& text,
                                      ui::Window&, Cx& cx) {
  // Text from an input method takes the same way through apply as typed keys, so listeners get the
  // same events and the row counts stay in step.
  apply(model_.replace_text_in_range(range, text), cx);
}

void CodeInput::replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range,
                                               const std::string& text,
                                               std::optional<ui::Utf16Range> new_selected,
                                               ui::Window&, Cx& cx) {
  apply(model_.replace_and_mark_text_in_range(range, text, new_selected), cx);
}

std::optional<ui::Bounds> CodeInput::bounds_for_range(ui::Utf16Range range,
                                                      const ui::Bounds& element, ui::Window&, Cx&) {
  // The input method counts in UTF-16 units, the painted lines in byte offsets, so the range is
  // converted first: behind "é" the byte offset is 2 and the UTF-16 offset 1.
  return code_bounds_for_range(painted_lines(), model_.range_from_utf16(range), element);
}

std::optional<std::size_t> CodeInput::character_index_for_point(ui::Point point, ui::Window&, Cx&) {
  const std::optional<std::size_t> index = code_character_index_for_point(painted_lines(), point);
  if (!index) return std::nullopt;
  // Converted back for the caller, after a point that hits no character has already been answered
  // with nothing.
  return model_.offset_to_utf16(*index);
}

}  // namespace vy::app
