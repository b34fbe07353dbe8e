#pragma once
// The editing model of the code input and the text input: one text, a selection held as two byte
// offsets with a direction, and the range an input method is composing. Offsets are bytes into the
// UTF-8 text; only the input-method operations speak UTF-16. The caret steps by grapheme clusters;
// vertical moves keep a byte column, not remembered between moves, and land on the start of a
// character the column cuts. A line that ends with CR LF ends before the CR, so the caret, a
// selection and typed text never split the pair; an edit that joins a CR and an LF around the
// caret leaves it before the CR.
//
// Operations change the model and return what the input must report (EditEffects); the model
// itself sends nothing, touches no clipboard and knows no layout: hit-testing turns a point into an
// offset first (painted_lines.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/components/text_editing/edit_effects.h"
#include "app/components/text_editing/row_lengths.h"
#include "app/components/text_editing/text_offsets.h"
#include "core/support/gap_text.h"
#include "core/support/line_start_table.h"
#include "ui/input_handler.h"

namespace vy::app {

class TextEditingModel {
 public:
  explicit TextEditingModel(std::string placeholder = {});

  // The content in one piece. A long content being edited keeps a gap at its last edit, so this
  // copies it once per change; text() and row_text() read it where it lies.
  const std::string& content() const { return content_->str(); }
  const GapText& text() const { return *content_; }
  // The content as an unchanging snapshot: an edit while a snapshot is held leaves it alone and
  // edits a copy; with none held, an edit changes the text in place (no copy of a long text per
  // keystroke).
  std::shared_ptr<const GapText> shared_content() const { return content_; }
  // Taken anew by every change of the content, so a holder can tell the text it saw from a later
  // one without keeping a snapshot.
  std::uint64_t content_revision() const { return content_revision_; }
  const std::string& placeholder() const { return placeholder_; }
  void set_placeholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  // The content, or the placeholder while the content is empty.
  const std::string& displayed_text() const;

  ByteRange selected_range() const { return selected_range_; }
  bool selection_reversed() const { return selection_reversed_; }
  const std::optional<ByteRange>& marked_range() const { return marked_range_; }
  bool is_selecting() const { return is_selecting_; }
  // The selection's start when it is reversed, else its end; the other end is the anchor.
  std::size_t caret() const;
  // The content's line starts, computed once per content and kept across edits (valid until the
  // next change of the content).
  LineStarts line_starts() const;
  // A content row with the most characters; counted once, then kept across edits.
  std::size_t widest_row() const;
  // A content row's characters; counted once, then kept across edits.
  std::size_t characters_of_row(std::size_t row) const;
  // Where a content row's text ends (line_end_of_row), and that text: a view of the content, or
  // of `scratch` for the row holding the gap.
  std::size_t line_end(std::size_t row) const;
  std::string_view row_text(std::size_t row, std::string& scratch) const;

  // Owner-facing. set_text puts the caret at the end, clears the composition and leaves the
  // direction flag; clear empties the text with a plain caret at 0. Neither reports anything (the
  // text input reports its own change for both).
  EditEffects set_text(std::string text);
  // As set_text for a text that differs from the content only in bytes [start, end), which become
  // `text`: those bytes alone are replaced, and the line starts and row lengths kept so far follow
  // the change, so a reload of a long text changed in a few lines costs what the change does.
  EditEffects set_text_changing(std::size_t start, std::size_t end, std::string text);
  EditEffects clear();

  // Caret primitives; both report the caret even when nothing changed. Offsets are clamped to the
  // content and taken to the start of the character they fall in; one between the CR and the LF
  // of a pair goes before the CR.
  EditEffects move_to(std::size_t offset);
  EditEffects select_to(std::size_t offset);

  std::size_t previous_boundary(std::size_t offset) const;
  std::size_t next_boundary(std::size_t offset) const;
  RowCol offset_to_row_col(std::size_t offset) const;
  // The row's start plus the column, not beyond the row's end (nor into a character), the content's
  // length for a row past the last.
  std::size_t row_col_to_offset(std::size_t row, std::size_t column) const;
  std::size_t offset_to_utf16(std::size_t offset) const;
  std::size_t offset_from_utf16(std::size_t utf16_offset) const;
  ui::Utf16Range range_to_utf16(ByteRange range) const;
  // A range whose start lies after its end is taken with its ends swapped.
  ByteRange range_from_utf16(ui::Utf16Range range) const;

  EditEffects move_left();
  EditEffects move_right();
  EditEffects select_left();
  EditEffects select_right();
  EditEffects move_up();
  EditEffects move_down();
  EditEffects select_up();
  EditEffects select_down();
  EditEffects move_to_line_start();
  EditEffects move_to_line_end();
  EditEffects select_all();
  EditEffects backspace();
  EditEffects delete_forward();  // the Delete key
  EditEffects insert_newline();
  // With a non-empty selection: its text for the clipboard; else nothing.
  EditEffects copy() const;
  EditEffects cut();
  // The clipboard's text inserted as it is; no text (or an empty one) does nothing.
  EditEffects paste(std::optional<std::string_view> clipboard_text);

  // The input-method protocol.
  std::string text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted) const;
  ui::Utf16Selection selected_text_range() const;
  std::optional<ui::Utf16Range> marked_text_range() const;
  EditEffects unmark_text();
  // Replaces the range, else the composition, else the selection; typed text arrives here.
  EditEffects replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text);
  // As above, then marks the new text as the composition (an empty text ends it); the selection,
  // when given, counts UTF-16 units from the new text's start.
  EditEffects replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range,
                                             std::string_view text,
                                             std::optional<ui::Utf16Range> selection);

  // Left-button selection; the offsets come from hit-testing.
  EditEffects on_mouse_down(std::size_t offset, bool extend_selection);
  EditEffects on_mouse_move(std::size_t offset);
  EditEffects on_mouse_up();

 private:
  void set_content(std::string text);
  // The row with its line break (the rest of the content on the last row).
  std::string_view row_with_break(std::size_t row, std::string& scratch) const;
  // The part of the row with its line break around `offset` that a step to a neighbouring cluster
  // or character needs (a long row is not read, nor copied around the gap, whole): its text and
  // the offset it starts at. Its clusters are the row's own up to a few kilobytes from its ends.
  struct RowPart {
    std::size_t start = 0;
    std::string_view text;
    bool ends_row = true;  // the part runs to the row's end
  };
  RowPart row_part_near(std::size_t row, std::size_t offset, std::string& scratch) const;
  std::uint32_t row_characters(std::size_t row) const;
  // Keeps the line starts and row lengths, once found, across a replacement instead of scanning
  // the text again.
  // `removed_characters`, when known, are those of the replaced bytes of one row replaced by a
  // text without line breaks: the row's count follows without counting the row again.
  void update_line_starts(ByteRange replaced, std::string_view text,
                          std::optional<std::uint32_t> removed_characters);
  std::size_t valid_offset(std::size_t offset) const;
  // The range replaced by an operation without a range of its own.
  ByteRange target_range() const;
  // Bytes `range` of the content become `text` (in place unless a snapshot shares the content),
  // with the revision and the line starts following; the caret and selection are the caller's.
  void replace_content(ByteRange range, std::string_view text);
  EditEffects replace(ByteRange range, std::string_view text);
  EditEffects delete_selection();
  // With an empty selection: extends to the boundary and deletes; nothing at all when the caret is
  // there already.
  EditEffects delete_towards(std::size_t boundary);
  std::size_t offset_above() const;
  std::size_t offset_below() const;

  std::shared_ptr<GapText> content_;
  std::uint64_t content_revision_ = 1;
  std::string placeholder_;
  ByteRange selected_range_;
  bool selection_reversed_ = false;
  std::optional<ByteRange> marked_range_;
  bool is_selecting_ = false;
  // A character start in the content and the UTF-16 units before it: the UTF-16 conversions
  // count from here (the place of the last one asked), not from the text's start, so the input
  // method's questions about the caret, asked every frame, cost what lies between them. An edit
  // before it moves it back to the edit's start.
  struct Utf16Mark {
    std::size_t offset = 0;
    std::size_t units = 0;
  };
  // The character start at or before `offset` (not beyond the content) with its units; the mark
  // moves there.
  Utf16Mark utf16_mark_at(std::size_t offset) const;
  mutable Utf16Mark utf16_mark_;
  mutable std::optional<LineStartTable> line_starts_;
  mutable std::optional<RowLengths> row_lengths_;  // only with line_starts_
};

}  // namespace vy::app
