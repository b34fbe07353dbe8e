#pragma once
// The single-line text field of every dialog and panel: the shared editing model
// (text_editing_model.h) with the vy_text_input actions and key map (text_input_keys.h) and the
// events it reports to its owner.
//
//   ui::Entity<TextInput> password = TextInput::create(window, app, "Password");
//   password.update(app, [](TextInput& in, ui::Context<TextInput>& cx) { in.set_masked(true, cx);
//   }); cx.subscribe<TextInputEvent>(password, [](Dialog& self, const TextInputEvent& e, auto& cx)
//   {
//     if (const auto* submitted = e.get<TextInputEvent::Submitted>())
//     self.sign_in(submitted->text);
//   });
//   div().child(password)
//
// Enter submits (the text stays: clearing it is the owner's call, clear()); up, down and escape go
// to the owner as events; a paste turns line feeds into spaces. Home and End go to the start and
// the end of the whole text. There is no caret event: moving the caret only redraws.
//
// The element reserves one line (the window's line height, at 13 px text unless the owner's text
// style says otherwise) and wraps a long text at its width (at least 48 px); the lines after the
// first are painted below the input's box, and the owner makes room for them or clips them.
//
// A masked input (a password) displays one mask character per character, its composition too; it
// offers no copy or cut, and the input method is told the field is hidden and sensitive. Its
// events still carry the real text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/components/text_editing/painted_lines.h"
#include "app/components/text_editing/shaped_row_cache.h"
#include "app/components/text_editing/text_editing_model.h"
#include "ui/ui.h"

namespace vy::app {

// What the input reports, on the UI thread after the update that caused it. Submitted and the
// three navigation events change nothing in the input.
struct TextInputEvent {
  struct Changed {
    // The whole new text, a snapshot shared with the input, so a keystroke in a long text does
    // not copy it (while it is held, the input's next edit does).
    std::shared_ptr<const GapText> text;
    friend bool operator==(const Changed& a, const Changed& b) { return *a.text == *b.text; }
  };
  struct Submitted {
    std::string text;  // the whole current text
    friend bool operator==(const Submitted&, const Submitted&) = default;
  };
  struct NavigateUp {
    friend bool operator==(const NavigateUp&, const NavigateUp&) = default;
  };
  struct NavigateDown {
    friend bool operator==(const NavigateDown&, const NavigateDown&) = default;
  };
  struct Dismissed {
    friend bool operator==(const Dismissed&, const Dismissed&) = default;
  };
  using Value = std::variant<Changed, Submitted, NavigateUp, NavigateDown, Dismissed>;

  Value value;

  template <class V>
  const V* get() const {
    return std::get_if<V>(&value);
  }
  friend bool operator==(const TextInputEvent&, const TextInputEvent&) = default;
};

class TextInput {
 public:
  // An empty input showing the placeholder, with a focus handle of its own; neither compact nor
  // masked.
  static ui::Entity<TextInput> create(ui::Window& window, ui::App& app, std::string placeholder);

  // ---- Owner-facing ----
  // Set once, right after creation. A compact input has no padding or rounded corners (a tab's
  // rename field); a masked one takes a password.
  void set_compact(bool compact, ui::Context<TextInput>& cx);
  void set_masked(bool masked, ui::Context<TextInput>& cx);
  bool compact() const { return compact_; }
  bool masked() const { return masked_; }
  // Replaces the text, caret at its end; reports Changed.
  void set_text(std::string text, ui::Context<TextInput>& cx);
  // Empties the text, caret at 0; reports Changed (also when it was empty already).
  void clear(ui::Context<TextInput>& cx);
  const std::string& content() const { return model_.content(); }
  const std::string& placeholder() const { return model_.placeholder(); }
  // Another placeholder (the UI language changed); nothing is reported.
  void set_placeholder(std::string placeholder, ui::Context<TextInput>& cx);
  // Selection and composition, read-only.
  const TextEditingModel& model() const { return model_; }
  const ui::FocusHandle& focus_handle() const { return focus_; }

  ui::AnyElement render(ui::Window& window, ui::Context<TextInput>& cx);

  // ---- The input-method protocol (ui/entity_input_handler.h); UTF-16 ranges of the content ----
  std::optional<std::string> text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted,
                                            ui::Window&, ui::Context<TextInput>&);
  std::optional<ui::Utf16Selection> selected_text_range(ui::Window&, ui::Context<TextInput>&);
  std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::Context<TextInput>&);
  void unmark_text(ui::Window&, ui::Context<TextInput>& cx);
  void replace_text_in_range(std::optional<ui::Utf16Range> range, const std::string& text,
                             ui::Window&, ui::Context<TextInput>& cx);
  void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, const std::string& text,
                                      std::optional<ui::Utf16Range> new_selected, ui::Window&,
                                      ui::Context<TextInput>& cx);
  // The part of the range on the display line of its start.
  std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, const ui::Bounds& element,
                                             ui::Window&, ui::Context<TextInput>&);
  std::optional<std::size_t> character_index_for_point(ui::Point point, ui::Window&,
                                                       ui::Context<TextInput>&);

  // ---- What the last paint left ----
  // The display lines (shaped), their starts as byte offsets into the displayed text (the mask
  // characters of a masked input) and where the element was painted.
  const std::vector<std::shared_ptr<ui::ShapedLine>>& last_layout() const { return painted_.lines; }
  const std::vector<std::size_t>& line_starts() const { return painted_.line_starts; }
  const std::optional<ui::Bounds>& last_bounds() const { return painted_.bounds; }

 private:
  friend class TextInputElement;

  TextInput(std::string placeholder, ui::FocusHandle focus);

 public:
  // The displayed text of the last paint and its wrapping, kept while the text, the width and the
  // style stay the same; an edit wraps again only the lines it changes (wrapped_lines.h).
  struct PaintRecord {
    std::string displayed;
    // While the last paint displayed the content itself, the edits made to it since, as long as
    // every change of the content was one (set_text and clear are not: the next paint compares
    // the texts instead), and the content revision after the last of them.
    std::optional<std::vector<ContentEdit>> edits;
    std::uint64_t edits_to = 0;
    float width = -1;
    RowStyle style;
    std::vector<std::size_t> line_starts{0};
    std::vector<std::shared_ptr<ui::ShapedLine>> lines;
    float widest = 0;  // the widest of the lines
    std::optional<ui::Bounds> bounds;
  };

 private:
  // Clipboard text, Changed for a text change, then the redraw request; caret reports are not
  // events here.
  void apply(EditEffects effects, ui::Context<TextInput>& cx);
  // Keeps the edits of an operation for the next paint (PaintRecord::edits).
  void follow_edits(std::vector<ContentEdit>& edits);
  void emit(TextInputEvent::Value event, ui::Context<TextInput>& cx);
  void mouse_down(const ui::MouseDownEvent& e, ui::Context<TextInput>& cx);
  void mouse_move(const ui::MouseMoveEvent& e, ui::Context<TextInput>& cx);
  void copy(ui::Context<TextInput>& cx);
  void cut(ui::Context<TextInput>& cx);

  // Offsets between the content and the displayed text (they differ only while masked).
  bool shows_mask() const { return masked_ && !model_.text().empty(); }
  std::size_t to_display(std::size_t content_offset) const;
  std::size_t to_content(std::size_t display_offset) const;
  // The displayed length of the content: 0 while the placeholder is shown.
  std::size_t display_limit() const;
  PaintedLines painted_lines() const;

  TextEditingModel model_;
  ui::FocusHandle focus_;
  bool compact_ = false;
  bool masked_ = false;
  PaintRecord painted_;
};

}  // namespace vy::app
