#pragma once
// The multi-line text input of the code editor: the shared editing model (text_editing_model.h)
// with the vy_code_input actions and key map (code_input_keys.h), the events it reports to its
// owner, and a text element that shapes and paints only the rows in view.
//
//   ui::Entity<CodeInput> input = CodeInput::create(window, app, "No file open");
//   cx.subscribe<CodeInputEvent>(input, [](Editor& self, const CodeInputEvent& e, auto& cx) {
//     if (const auto* changed = e.get<CodeInputEvent::Changed>()) self.buffer = *changed->text;
//   });
//   input.update(app, [&](CodeInput& in, ui::Context<CodeInput>& cx) { in.set_text(text, cx); });
//   div().id("editor-scroll").overflow_scroll().font_family("Menlo").child(input)
//
// The input has no scrolling of its own: it is as wide as its widest line (at least as wide as its
// parent) and as tall as its lines (the window's line height each, at 13 px text unless the owner's
// text style says otherwise); the owner scrolls and clips it on both axes (caret_x tells where
// the caret is) and picks the font family. Enter inserts a bare line break; Tab is not bound. The
// caret does not blink and is drawn only while the input has the focus; the selection is drawn
// either way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/components/code_input/long_rows.h"
#include "app/components/text_editing/painted_lines.h"
#include "app/components/text_editing/shaped_row_cache.h"
#include "app/components/text_editing/text_editing_model.h"
#include "ui/ui.h"

namespace vy::app {

// What the input reports, on the UI thread after the update that caused it. Every text change
// sends Changed and then CursorMoved; set_text sends nothing, so loading a file is not an edit.
// The five events without data change nothing in the input; the owner acts on them.
struct CodeInputEvent {
  struct Changed {
    // The whole new text, a snapshot shared with the input, so a keystroke in a long file does
    // not copy it (while it is held, the input's next edit does).
    std::shared_ptr<const GapText> text;
    ContentEdit edit;  // what the change replaced in the text before it
    // The input's content revision after the change (TextEditingModel::content_revision); not
    // part of what the event says, so not compared.
    std::uint64_t revision = 0;
    friend bool operator==(const Changed& a, const Changed& b) {
      return *a.text == *b.text && a.edit == b.edit;
    }
  };
  struct CursorMoved {
    std::size_t offset = 0;  // the caret's byte offset
    friend bool operator==(const CursorMoved&, const CursorMoved&) = default;
  };
  struct Save {
    friend bool operator==(const Save&, const Save&) = default;
  };
  struct Reload {
    friend bool operator==(const Reload&, const Reload&) = default;
  };
  struct CloseTab {
    friend bool operator==(const CloseTab&, const CloseTab&) = default;
  };
  struct NextTab {
    friend bool operator==(const NextTab&, const NextTab&) = default;
  };
  struct PrevTab {
    friend bool operator==(const PrevTab&, const PrevTab&) = default;
  };
  using Value = std::variant<Changed, CursorMoved, Save, Reload, CloseTab, NextTab, PrevTab>;

  Value value;

  template <class V>
  const V* get() const {
    return std::get_if<V>(&value);
  }
  friend bool operator==(const CodeInputEvent&, const CodeInputEvent&) = default;
};

class CodeInput {
 public:
  // An empty input showing the placeholder, with a focus handle of its own.
  static ui::Entity<CodeInput> create(ui::Window& window, ui::App& app, std::string placeholder);

  // ---- Owner-facing ----
  // Replaces the text and puts the caret at its end; reports nothing.
  void set_text(std::string text, ui::Context<CodeInput>& cx);
  // The same for a text differing from the shown one only in bytes [start, end), which become
  // `text` (TextEditingModel::set_text_changing).
  void set_text_changing(std::size_t start, std::size_t end, std::string text,
                         ui::Context<CodeInput>& cx);
  // Puts a plain caret at the byte offset (clamped, moved back to a character start) and redraws;
  // reports nothing, like set_text, so placing the caret for a location is not a caret move.
  void set_caret(std::size_t offset, ui::Context<CodeInput>& cx);
  const std::string& content() const { return model_.content(); }
  // The text as an unchanging snapshot (TextEditingModel::shared_content).
  std::shared_ptr<const GapText> shared_content() const { return model_.shared_content(); }
  const std::string& placeholder() const { return model_.placeholder(); }
  // Selection, caret and composition, read-only.
  const TextEditingModel& model() const { return model_; }
  const ui::FocusHandle& focus_handle() const { return focus_; }

  ui::AnyElement render(ui::Window& window, ui::Context<CodeInput>& cx);

  // ---- The input-method protocol (ui/entity_input_handler.h); UTF-16 ranges ----
  std::optional<std::string> text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted,
                                            ui::Window&, ui::Context<CodeInput>&);
  std::optional<ui::Utf16Selection> selected_text_range(ui::Window&, ui::Context<CodeInput>&);
  std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::Context<CodeInput>&);
  void unmark_text(ui::Window&, ui::Context<CodeInput>& cx);
  void replace_text_in_range(std::optional<ui::Utf16Range> range, const std::string& text,
                             ui::Window&, ui::Context<CodeInput>& cx);
  void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, const std::string& text,
                                      std::optional<ui::Utf16Range> new_selected, ui::Window&,
                                      ui::Context<CodeInput>& cx);
  // From the start of the range to the element's right edge, over the rows of the range.
  std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, const ui::Bounds& element,
                                             ui::Window&, ui::Context<CodeInput>&);
  std::optional<std::size_t> character_index_for_point(ui::Point point, ui::Window&,
                                                       ui::Context<CodeInput>&);

  // ---- Extent, for the owner's scrolling ----
  // The widest line's width in the style of the last layout: the line with the most characters
  // (a code font gives each one advance), or a wider one painted since the text last changed.
  float content_width(ui::TextSystem& text_system);
  // The caret's x from the text's left edge in the current text (edits not painted yet included).
  float caret_x(ui::TextSystem& text_system);

  // For an offset in a long row: the characters of its row before it (the bytes that start one),
  // from counts kept across edits, so a status line's column costs nothing per key however long
  // the row; nothing for a short row.
  std::optional<std::size_t> long_row_column(std::size_t offset);

  // ---- What the last paint left (hit-testing and the candidate window) ----
  // The displayed lines: shaped on demand, the rows in view already shaped.
  PaintedLines painted_lines();
  // Where the text element was painted last.
  const std::optional<ui::Bounds>& last_bounds() const { return painted_.bounds; }
  // How many rows the shaped-row cache holds (tests and benchmarks).
  const ShapedRowCache& row_cache() const { return painted_.rows; }

 private:
  friend class CodeTextElement;

  // Where the last paint put the text, in what style, and the rows shaped so far. Hit-testing
  // reads the displayed text as it is now: an edit not painted yet keeps its rows' places.
  struct PaintRecord {
    std::optional<ui::Bounds> bounds;
    ui::TextSystem* text_system = nullptr;
    ShapedRowCache rows;
    // The x range of the text in view in the last paint (from the text's left edge): the part
    // a long row is shaped in.
    float shown_left = 0;
    float shown_right = 0;
  };

  // A long row's places beyond its shaped part, counted by the input.
  class LongRowOutside : public RowOutsideShape {
   public:
    LongRowOutside(CodeInput& input, std::size_t row) : input_(&input), row_(row) {}
    std::size_t length() const override;
    float x_for_index(std::size_t index) const override;
    std::size_t closest_index_for_x(float x) const override;

   private:
    CodeInput* input_;
    std::size_t row_;
  };

  CodeInput(std::string placeholder, ui::FocusHandle focus);

  // Clipboard text, events in report order, then the redraw request.
  void apply(EditEffects effects, ui::Context<CodeInput>& cx);
  void emit(CodeInputEvent::Value event, ui::Context<CodeInput>& cx);
  void mouse_down(const ui::MouseDownEvent& e, ui::Context<CodeInput>& cx);
  void mouse_move(const ui::MouseMoveEvent& e, ui::Context<CodeInput>& cx);
  std::size_t index_for_mouse_position(ui::Point position);
  // The displayed row's text without its line break: a view of the text, or of `scratch` for a
  // row the content's gap splits.
  std::string_view displayed_row(std::size_t row, std::string& scratch) const;

  // Long rows (long_rows.h); nothing for a short row or the placeholder. The part around the x
  // range [left, right], shaped now unless the row cache holds it.
  std::optional<LongRowPart> long_row_part(std::size_t row, float left, float right);
  // The part around what the last paint showed, with the places beyond it.
  std::optional<RowGeometry> long_row_geometry(std::size_t row);
  bool is_long_row(std::size_t row) const;
  std::size_t row_length(std::size_t row) const;
  // One character's advance in the rows' style (the code font gives every character one).
  float character_advance();
  // Characters of the row before the offset, and the offset after so many, from the counts kept.
  std::size_t characters_before(std::size_t row, std::size_t offset);
  std::size_t offset_after_characters(std::size_t row, std::size_t characters);
  // Keeps the long rows' counts across the edits of `effects`, or drops them for a text change
  // they do not describe.
  void follow_edits(const EditEffects& effects);

  // The displayed text (content, or the placeholder while it is empty) and its line starts.
  const std::string& displayed_text() const;
  LineStarts displayed_line_starts() const;
  // Tells one displayed text from another: the content's revision, 0 for the placeholder.
  std::uint64_t displayed_revision() const;

  // The row with the most characters of a displayed text, found once per text.
  struct WidestRow {
    std::optional<std::uint64_t> revision;  // displayed_revision() of that text
    std::size_t row = 0;
    float painted_width = 0;  // the widest row painted for that text
  };

  TextEditingModel model_;
  RowCharacterCounts long_row_counts_;
  std::uint64_t counted_revision_ = 0;  // the content revision long_row_counts_ stand for
  struct Advance {
    RowStyle style;
    float width = 0;
  };
  std::optional<Advance> advance_;
  std::vector<std::pair<std::size_t, std::unique_ptr<LongRowOutside>>> outside_;
  std::string long_row_scratch_;
  // The text system long rows are shaped with: the last paint's, or the last layout's or caret
  // query's before that.
  ui::TextSystem* shaping_ = nullptr;
  std::vector<std::size_t> placeholder_line_starts_;
  std::string row_scratch_;  // for displayed_row while painting and hit-testing
  ui::FocusHandle focus_;
  PaintRecord painted_;
  WidestRow widest_;
};

}  // namespace vy::app
