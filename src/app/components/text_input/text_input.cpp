// The text input: actions, mouse selection, masking, the input-method protocol and events.

#include "app/components/text_input/text_input.h"

#include <cstdint>
#include <iterator>
#include <utility>

#include "app/components/text_editing/single_line_text.h"
#include "app/components/text_input/text_input_element.h"
#include "app/components/text_input/text_input_keys.h"

namespace vy::app {
namespace {

using Model = TextEditingModel;
using Cx = ui::Context<TextInput>;

// Binds action A on the root to a callable that takes just the input and its context. The action
// value and the window are dropped, since no handler below needs them.
template <ui::ActionType A, class F>
void on(ui::Div& root, Cx& cx, F run) {
  root.on_action<A>(cx.listener<A>(
      [run](TextInput& input, const A&, ui::Window&, Cx& cx) mutable { run(input, cx); }));
}

}  // namespace

TextInput::TextInput(std::string placeholder, ui::FocusHandle focus)
    : model_(std::move(placeholder)), focus_(std::move(focus)) {}

// The entity is built inside the callback because the focus handle comes from the new entity's own
// context. The lambda captures the placeholder by reference and moves it out, so it must run once,
// before this call returns.
ui::Entity<TextInput> TextInput::create(ui::Window&, ui::App& app, std::string placeholder) {
  return app.new_entity<TextInput>(
      [&](Cx& cx) { return TextInput(std::move(placeholder), cx.focus_handle()); });
}

void TextInput::set_compact(bool compact, Cx& cx) {
  compact_ = compact;
  cx.notify();
}

// Only the flag changes: the model keeps the real text and its selection in content offsets.
// Masking comes in when offsets are converted by to_display and to_content, so switching it needs
// a redraw but no change to the model.
void TextInput::set_masked(bool masked, Cx& cx) {
  masked_ = masked;
  cx.notify();
}

void TextInput::set_placeholder(std::string placeholder, Cx& cx) {
  model_.set_placeholder(std::move(placeholder));
  cx.notify();
}

// The text-changed report is put in front here without comparing old and new text, so setting the
// same text again still emits Changed.
void TextInput::set_text(std::string text, Cx& cx) {
  EditEffects effects = model_.set_text(std::move(text));
  effects.reports.insert(effects.reports.begin(), text_changed());
  apply(std::move(effects), cx);
}

void TextInput::clear(Cx& cx) {
  EditEffects effects = model_.clear();
  effects.reports.insert(effects.reports.begin(), text_changed());
  apply(std::move(effects), cx);
}

void TextInput::emit(TextInputEvent::Value event, Cx& cx) {
  cx.emit(TextInputEvent{std::move(event)});
}

// Extends the edit list only if the revisions passed since the last call equal the edits handed
// in. With edits_to at 7 and two edits, revision 9 fits and both are appended; a replaced text
// that moves 7 to 8 with no edits does not fit, and the list is dropped. Once dropped, later edits
// do not start it again here, because they would describe changes to a text that was never
// painted.
void TextInput::follow_edits(std::vector<ContentEdit>& edits) {
  const std::uint64_t revision = model_.content_revision();
  if (revision == painted_.edits_to) return;
  // Each edit takes one revision: a change that took more was not only edits.
  if (painted_.edits && revision - painted_.edits_to == edits.size()) {
    painted_.edits->insert(painted_.edits->end(), std::make_move_iterator(edits.begin()),
                           std::make_move_iterator(edits.end()));
  } else {
    painted_.edits.reset();
  }
  // Moves on even when the list was dropped, so the next call counts its revisions from this
  // operation alone.
  painted_.edits_to = revision;
}

// Every operation that changes the content has to hand its effects to this method. An edit that
// went past it would leave the revision ahead of the edits counted in follow_edits, and the next
// call would drop the list. The effects are taken by value because follow_edits may move the edits
// out of them; nothing below reads them again.
void TextInput::apply(EditEffects effects, Cx& cx) {
  follow_edits(effects.edits);
  if (effects.clipboard_text) cx.app().clipboard().write_text(*effects.clipboard_text);
  for (const EditReport& report : effects.reports) {
    if (report.kind == EditReport::Kind::TextChanged) {
      // The model has already finished the operation, so the event carries the final content, not
      // a state in between.
      emit(TextInputEvent::Changed{model_.shared_content()}, cx);
    }
  }
  if (effects.redraw) cx.notify();
}

void TextInput::copy(Cx& cx) {
  // A password never leaves the field.
  if (masked_) return;
  apply(model_.copy(), cx);
}

void TextInput::cut(Cx& cx) {
  // Returning before the model is called means the selected text is not deleted either.
  if (masked_) return;
  apply(model_.cut(), cx);
}

std::size_t TextInput::to_display(std::size_t content_offset) const {
  if (!shows_mask()) return content_offset;
  return masked_display_offset(model_.content(), content_offset);
}

std::size_t TextInput::to_content(std::size_t display_offset) const {
  if (!shows_mask()) return display_offset;
  return masked_content_offset(model_.content(), display_offset);
}

// Measured on the current content, while the painted lines date from the last paint: after a
// deletion the limit can be shorter than those lines until the next paint.
std::size_t TextInput::display_limit() const {
  return to_display(model_.content().size());
}

// A view for hit testing, to be used at once: the line callback holds this input's address and
// reads painted_ when called. Its row must be below count, as the vector is indexed without a
// check.
PaintedLines TextInput::painted_lines() const {
  PaintedLines lines;
  lines.count = painted_.lines.size();
  lines.line = [this](std::size_t row) -> const ui::ShapedLine& { return *painted_.lines[row]; };
  lines.line_starts = painted_.line_starts;
  lines.bounds = painted_.bounds;
  return lines;
}

// The hit test answers in offsets of the displayed text, which must be converted before the model
// sees them, since it works on the content alone.
void TextInput::mouse_down(const ui::MouseDownEvent& e, Cx& cx) {
  const std::size_t display =
      text_index_for_mouse_position(painted_lines(), e.position, display_limit());
  apply(model_.on_mouse_down(to_content(display), e.modifiers.shift), cx);
}

void TextInput::mouse_move(const ui::MouseMoveEvent& e, Cx& cx) {
  // Plain hovering stops here, before the cost of a hit test.
  if (!model_.is_selecting()) return;
  const std::size_t display =
      text_index_for_mouse_position(painted_lines(), e.position, display_limit());
  apply(model_.on_mouse_move(to_content(display)), cx);
}

ui::AnyElement TextInput::render(ui::Window&, Cx& cx) {
  using namespace ui;
  namespace a = vy_text_input;
  Div root = div()
                 .flex()
                 .key_context(std::string(kTextInputContext))
                 .track_focus(focus_)
                 .cursor(Cursor::IBeam)
                 .text_size(px(13));
  // Turns a model operation without arguments into a handler that also passes its effects to
  // apply; calling the operation alone would lose its events and redraw.
  auto edit = [](EditEffects (Model::*op)()) {
    return [op](TextInput& in, Cx& cx) { in.apply((in.model_.*op)(), cx); };
  };
  auto event = [](TextInputEvent::Value value) {
    return [value](TextInput& in, Cx& cx) { in.emit(value, cx); };
  };
  on<a::Backspace>(root, cx, edit(&Model::backspace));
  on<a::Delete>(root, cx, edit(&Model::delete_forward));
  on<a::Left>(root, cx, edit(&Model::move_left));
  on<a::Right>(root, cx, edit(&Model::move_right));
  on<a::SelectLeft>(root, cx, edit(&Model::select_left));
  on<a::SelectRight>(root, cx, edit(&Model::select_right));
  on<a::SelectAll>(root, cx, edit(&Model::select_all));
  on<a::Home>(root, cx, [](TextInput& in, Cx& cx) { in.apply(in.model_.move_to(0), cx); });
  on<a::End>(root, cx, [](TextInput& in, Cx& cx) {
    in.apply(in.model_.move_to(in.model_.content().size()), cx);
  });
  on<a::Paste>(root, cx, [](TextInput& in, Cx& cx) {
    const std::optional<std::string> text = cx.app().clipboard().read_text();
    // Without text on the clipboard the model is not called, so the selection stays as it is.
    if (!text) return;
    const std::string line = single_line_paste_text(*text);
    in.apply(in.model_.paste(line), cx);
  });
  on<a::Cut>(root, cx, [](TextInput& in, Cx& cx) { in.cut(cx); });
  on<a::Copy>(root, cx, [](TextInput& in, Cx& cx) { in.copy(cx); });
  on<a::Submit>(root, cx, [](TextInput& in, Cx& cx) {
    in.emit(TextInputEvent::Submitted{in.model_.content()}, cx);
  });
  on<a::NavigateUp>(root, cx, event(TextInputEvent::NavigateUp{}));
  on<a::NavigateDown>(root, cx, event(TextInputEvent::NavigateDown{}));
  on<a::Dismiss>(root, cx, event(TextInputEvent::Dismissed{}));

  // A release outside the input ends a drag too; movement is seen only over the input.
  auto release = [](TextInput& in, const MouseUpEvent&, Window&, Cx& cx) {
    // Also runs for releases elsewhere that end no drag of this input, so on_mouse_up must cope
    // with being called when nothing is being selected.
    in.apply(in.model_.on_mouse_up(), cx);
  };
  // The padding belongs to this inner box while the mouse listeners sit on the root, so a press on
  // the padding places the caret too.
  Div inner =
      div().w_full().when(!compact_, [](Div& d) { d.p_y(rems(0.25)).p_x(rems(0.5)).rounded(8); });
  return std::move(root)
      .on_mouse_down(MouseButton::Left,
                     cx.listener<MouseDownEvent>([](TextInput& in, const MouseDownEvent& e, Window&,
                                                    Cx& cx) { in.mouse_down(e, cx); }))
      .on_mouse_up(MouseButton::Left, cx.listener<MouseUpEvent>(release))
      .on_mouse_up_out(MouseButton::Left, cx.listener<MouseUpEvent>(release))
      .on_mouse_move(cx.listener<MouseMoveEvent>(
          [](TextInput& in, const MouseMoveEvent& e, Window&, Cx& cx) { in.mouse_move(e, cx); }))
      .child(std::move(inner).child(TextInputElement(cx.entity())));
}

std::optional<std::string> TextInput::text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted,
                                                     ui::Window&, Cx&) {
  return model_.text_for_range(range, adjusted);
}

std::optional<ui::Utf16Selection> TextInput::selected_text_range(ui::Window&, Cx&) {
  return model_.selected_text_range();
}

std::optional<ui::Utf16Range> TextInput::marked_text_range(ui::Window&, Cx&) {
  return model_.marked_text_range();
}

void TextInput::unmark_text(ui::Window&, Cx& cx) {
  apply(model_.unmark_text(), cx);
}

// Text from the input method goes through apply like the key actions, so it emits Changed and is
// recorded for the next paint in the same way.
void TextInput::replace_text_in_range(std::optional<ui::Utf16Range> range, const std::string& text,
                                      ui::Window&, Cx& cx) {
  apply(model_.replace_text_in_range(range, text), cx);
}

void TextInput::replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range,
                                               const std::string& text,
                                               std::optional<ui::Utf16Range> new_selected,
                                               ui::Window&, Cx& cx) {
  apply(model_.replace_and_mark_text_in_range(range, text, new_selected), cx);
}

std::optional<ui::Bounds> TextInput::bounds_for_range(ui::Utf16Range range,
                                                      const ui::Bounds& element, ui::Window&, Cx&) {
  // Two conversions in a fixed order: UTF-16 units to content bytes, then content bytes to
  // displayed bytes. In "éa" the range 1 to 2 is bytes 2 to 3, as "é" is one unit but two bytes.
  const ByteRange bytes = model_.range_from_utf16(range);
  return text_bounds_for_range(painted_lines(), {to_display(bytes.start), to_display(bytes.end)},
                               element, display_limit());
}

// The way back from bounds_for_range: point, displayed byte, content byte, UTF-16 offset. A point
// that hits no character stays an empty result instead of becoming offset 0, which would name a
// real position.
std::optional<std::size_t> TextInput::character_index_for_point(ui::Point point, ui::Window&, Cx&) {
  const std::optional<std::size_t> display =
      text_character_index_for_point(painted_lines(), point, display_limit());
  if (!display) return std::nullopt;
  return model_.offset_to_utf16(to_content(*display));
}

}  // namespace vy::app
