// The rows of the code area in review mode: the file header, a header per hunk (the active one with
// its decision chips), a placeholder per collapsed hunk and a row per diff line, below 1,200 diff
// lines. Only the rows in view are built: every row has one height, so the rows are laid out as a
// uniform list whatever the length of the file.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/components/editor/editor_blocks.h"
#include "app/components/editor/editor_frame.h"
#include "app/components/editor/editor_review_regions.h"
#include "app/components/editor/editor_view.h"
#include "app/components/editor/review_region_parts.h"
#include "app/components/editor/review_values.h"

namespace vy::app {

using namespace ui;

namespace {

// Tall enough for a hunk header's 24 px chips and a diff line's 22 px minimum.
constexpr float kRowHeight = 26;

// What the rows of one drawing read; shared by the row renderer, which runs during layout.
struct ReviewRowsModel {
  // Copied, like the other plain values here, because the renderer runs after editor_review_rows
  // has returned and must not refer back to the frame.
  ThemePalette palette;
  bool russian = false;
  // The proposal's applying flag at the time of drawing; header_chips uses it to work out which
  // buttons are disabled.
  bool busy = false;
  std::string path;
  FileEditOperation kind = FileEditOperation::Update;
  // Shared ownership keeps the lines alive for as long as the renderer may run, even if the review
  // moves on to another diff. Rows store positions in its lines, so rows and diff must come from
  // the same review.
  std::shared_ptr<const LineDiffResult> diff;
  // Rows refer to these by position, so the vector must not be reordered or shortened once the
  // rows have been built.
  std::vector<HunkFacts> hunks;
  ReviewCounts counts;
  std::vector<ReviewRow> rows;  // after the file header, which is row 0 of the list
};

// A column of fixed width. It refuses to shrink, so that the number columns stay aligned from row
// to row however long the text beside them is.
Div cell(float width, std::string text, std::uint32_t colour) {
  return div()
      .w(px(width))
      .flex_shrink_0()
      .p_x(rems(0.5))
      .p_y(rems(0.125))
      .text_color(rgb(colour))
      .child(std::move(text));
}

// Takes its height from its parent, so the parent must have one: row_frame stretches its children,
// and hunk_header wraps the strip in a full-height box.
Div strip(std::uint32_t colour) {
  return div().w(px(4)).h_full().flex_shrink_0().bg(rgb(colour));
}

// The common base of diff lines and collapsed placeholders. The fixed height has to equal the
// row_height given to the list, which places rows by that number, and text may not wrap because a
// second line would not fit.
Div row_frame(const ThemePalette& p) {
  return div()
      .h(px(kRowHeight))
      .flex()
      .flex_row()
      .items_stretch()
      .border_b(1)
      .border_color(rgb(p.border))
      .font_family("Menlo")
      .text_size(px(13))
      .no_wrap();
}

// Row 0 of the list. It does not build on row_frame, so it sets the list's row height itself; the
// same holds for the hunk header.
AnyElement file_header(const ReviewRowsModel& m) {
  const ThemePalette& p = m.palette;
  const ChangeKindLook kind = change_kind_look(m.kind, p);
  return div()
      .id("review-file-header")
      .h(px(kRowHeight))
      .flex()
      .flex_row()
      .items_center()
      .justify_between()
      .gap(rems(0.5))
      .p_x(rems(0.75))
      .border_b(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_surface))
      .font_family("Menlo")
      .text_size(px(13))
      .no_wrap()
      .child(div()
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(rems(0.5))
                 .child(div()
                            .p_x(rems(0.5))
                            .p_y(rems(0.125))
                            .rounded(6)
                            .text_size(px(11))
                            .font_weight(500)
                            .bg(rgb(kind.light))
                            .text_color(rgb(kind.strong))
                            .child(std::string(editor_text(kind.label, m.russian))))
                 .child(div().text_color(rgb(p.text)).child(m.path)))
      .child(div()
                 .text_size(px(11))
                 .text_color(rgb(p.text_secondary))
                 .child(std::string(review_text(ReviewText::InlineCaption, m.russian))));
}

// Built for the active hunk alone. None of the actions names a hunk: they work on whichever one
// the view has active, so putting these chips on another header would make them act on the wrong
// hunk.
AnyElement header_chips(const ReviewRowsModel& m, const HunkFacts& hunk, Context<EditorView>& cx) {
  const ThemePalette& p = m.palette;
  const bool ru = m.russian;
  // Covers next, accept and reject. The collapse chip takes no flag from here: it is passed false,
  // so hiding or showing a hunk stays possible while the proposal is being applied.
  const HunkHeaderControls controls = hunk_header_controls(hunk, m.counts, m.busy);
  auto button = [&](const char* icon, ReviewText hint, std::uint8_t variant, bool disabled,
                    EditorAction action) {
    return editor_icon_button(p, icon, std::string(review_text(hint, ru)), variant, disabled, 24,
                              10, std::move(action), cx);
  };
  return div()
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.25))
      // A chip's press ends here: the header's own press would make the decided hunk active again
      // and undo the move to the next undecided one.
      .on_mouse_down(MouseButton::Left,
                     [](const MouseDownEvent&, Window& w, App&) { w.stop_propagation(); })
      .child(editor_icon_button(
          p, "icons/arrow-right.svg", std::string(editor_text(EditorText::JumpToNextPending, ru)),
          kIconNeutral, controls.next_pending_disabled, 24, 10,
          [](EditorView& v, Context<EditorView>& c) { v.jump_to_next_pending_hunk(c); }, cx))
      .child(button(hunk.collapsed ? "icons/chevron-down.svg" : "icons/chevron-up.svg",
                    hunk.collapsed ? ReviewText::ExpandThisHunk : ReviewText::CollapseThisHunk,
                    kIconNeutral, false,
                    [](EditorView& v, Context<EditorView>& c) { v.toggle_hunk_collapse(c); }))
      .child(button("icons/check.svg", ReviewText::AcceptThisHunk, kIconPrimary,
                    controls.accept_disabled,
                    [](EditorView& v, Context<EditorView>& c) { v.click_accept_hunk(c); }))
      .child(button("icons/close.svg", ReviewText::RejectThisHunk, kIconDanger,
                    controls.reject_disabled,
                    [](EditorView& v, Context<EditorView>& c) { v.click_reject_hunk(c); }));
}

// The header that separates one hunk's rows from the next. Pressing it selects the hunk, which is
// how an inactive hunk comes to show the decision chips in place of the focus label.
AnyElement hunk_header(const ReviewRowsModel& m, const HunkFacts& hunk, Context<EditorView>& cx) {
  const ThemePalette& p = m.palette;
  const HunkHeaderLook look = hunk_header_look(hunk, p);
  // The second branch names AnyElement explicitly so that both sides of the conditional have the
  // same type; header_chips already returns one.
  AnyElement right =
      hunk.active ? header_chips(m, hunk, cx)
                  : AnyElement(div()
                                   .p_x(rems(0.5))
                                   .p_y(rems(0.125))
                                   .rounded(6)
                                   .bg(rgb(p.bg))
                                   .text_size(px(11))
                                   .text_color(rgb(p.text_secondary))
                                   .child(std::string(review_text(ReviewText::Focus, m.russian))));
  // The id counts from one while the press handler passes the zero-based index, so the first hunk
  // is "hunk-header:1" and selects index 0. Path and index are copied into the handler, which
  // therefore does not depend on the model.
  return div()
      .id("hunk-header:" + std::to_string(hunk.hunk.index + 1))
      .h(px(kRowHeight))
      .flex()
      .flex_row()
      .items_center()
      .justify_between()
      .gap(rems(0.5))
      .p_r(rems(0.75))
      .border_b(1)
      .border_color(rgb(p.border))
      .bg(rgb(look.background))
      .font_family("Menlo")
      .text_size(px(13))
      .no_wrap()
      .cursor_pointer()
      .on_mouse_move(
          review_hint_listener(std::string(review_text(ReviewText::HunkHeaderHint, m.russian)), cx))
      .on_hover(hint_ends_on_leave(cx.weak_entity()))
      .on_mouse_down(MouseButton::Left,
                     cx.listener<MouseDownEvent>(
                         [path = m.path, index = hunk.hunk.index](
                             EditorView& self, const MouseDownEvent&, Window&,
                             Context<EditorView>& ecx) { self.select_hunk(path, index, ecx); }))
      .child(div()
                 .h_full()
                 .flex()
                 .flex_row()
                 .items_stretch()
                 .gap(rems(0.5))
                 .child(strip(look.strip))
                 .child(div()
                            .p_y(rems(0.375))
                            .text_size(px(11))
                            .text_color(rgb(look.label))
                            .child(hunk_header_label(hunk, m.russian))))
      .child(div().flex().flex_row().gap(rems(0.25)).child(std::move(right)));
}

// Stands in for all lines of a collapsed hunk. The two blank 54 px cells and the 18 px marker
// column repeat the widths of line_row, so its text starts where the code does; a change of width
// must be made in both.
AnyElement collapsed_row(const ReviewRowsModel& m, const HunkFacts& hunk) {
  const ThemePalette& p = m.palette;
  // Uses the look of the hunk's header for the strip, so header and placeholder read as one block.
  const HunkHeaderLook look = hunk_header_look(hunk, p);
  // The number of hidden rows is end minus start, with end exclusive: a hunk from 12 to 20 reports
  // 8. This row has no press handler, so it does not select the hunk or expand it.
  return row_frame(p)
      .id("hunk-hidden:" + std::to_string(hunk.hunk.index + 1))
      .bg(rgb(hunk.rejected ? p.bg_raised : p.bg))
      .child(strip(look.strip))
      .child(cell(54, "    ", p.text_muted))
      .child(cell(54, "    ", p.text_muted))
      .child(div()
                 .w(px(18))
                 .flex_shrink_0()
                 .p_x(rems(0.25))
                 .p_y(rems(0.125))
                 .text_color(rgb(p.text_muted))
                 .child("..."))
      .child(div()
                 .flex_1()
                 .min_w(px(0))
                 .p_x(rems(0.5))
                 .p_y(rems(0.125))
                 .text_color(rgb(p.text_secondary))
                 .child(review_text(ReviewText::HiddenRows, m.russian,
                                    hunk.hunk.end - hunk.hunk.start)));
}

// One diff line: strip, old number, new number, marker and text. An empty line is drawn as a
// single space, so the text cell never receives an empty string.
AnyElement line_row(const ReviewRowsModel& m, const ReviewRow& row, Context<EditorView>& cx) {
  const ThemePalette& p = m.palette;
  const DiffLine& line = m.diff->lines[row.line];
  // Null for a line outside the hunks; diff_row_look is given the pointer as it is and must accept
  // null. It points into the model's vector, so it is for use during this call only and is not
  // captured by the handler.
  const HunkFacts* hunk = row.hunk ? &m.hunks[*row.hunk] : nullptr;
  const DiffRowLook look = diff_row_look(line.kind, hunk, p);
  // Stays empty for a line without a hunk. A plain copy of the index goes into the handler instead
  // of the pointer above.
  std::optional<std::uint64_t> index;
  if (hunk) index = hunk->hunk.index;
  // The id uses the line's position in the diff, not its old or new number, since an added and a
  // removed line can carry the same number.
  return row_frame(p)
      .id("review-line:" + std::to_string(row.line))
      .bg(rgb(look.background))
      .cursor_pointer()
      .on_mouse_down(MouseButton::Left,
                     cx.listener<MouseDownEvent>(
                         [path = m.path, index](EditorView& self, const MouseDownEvent&, Window&,
                                                Context<EditorView>& ecx) {
                           // Called for lines outside a hunk as well, with an empty index, so the
                           // view decides what such a press means.
                           self.select_optional_hunk(path, index, ecx);
                         }))
      .child(strip(look.strip))
      .child(cell(54, diff_number_cell(line.old_line), p.text_secondary))
      .child(cell(54, diff_number_cell(line.new_line), p.text_secondary))
      .child(div()
                 .w(px(18))
                 .flex_shrink_0()
                 .p_x(rems(0.25))
                 .p_y(rems(0.125))
                 .text_color(rgb(look.text))
                 .child(std::string(look.marker)))
      .child(div()
                 .flex_1()
                 .min_w(px(0))
                 .p_x(rems(0.5))
                 .p_y(rems(0.125))
                 .bg(rgb(look.text_background))
                 .text_color(rgb(look.text))
                 .child(line.text.empty() ? std::string(" ") : line.text));
}

// Maps a position in the list to an element. The file header takes position 0, so the model's rows
// are shifted by one: position 1 is rows[0], and position 5 is rows[4].
AnyElement review_row(const ReviewRowsModel& m, std::size_t i, Context<EditorView>& cx) {
  if (i == 0) return file_header(m);
  const ReviewRow& row = m.rows[i - 1];
  // The two hunk kinds dereference row.hunk unchecked, so review_rows must set it for them. Only a
  // line row may lack one, and line_row tests for that.
  switch (row.kind) {
    case ReviewRowKind::HunkHeader:
      return hunk_header(m, m.hunks[*row.hunk], cx);
    case ReviewRowKind::CollapsedHunk:
      return collapsed_row(m, m.hunks[*row.hunk]);
    case ReviewRowKind::Line:
      break;
  }
  return line_row(m, row, cx);
}

}  // namespace

// Prepares a snapshot of the review and hands it to a list that asks for elements later, range by
// range. The work done here covers the whole file's rows as data; elements are built only in the
// callback.
AnyElement editor_review_rows(EditorView& view, const EditorFrame& frame, Context<EditorView>& cx) {
  if (!frame.review) return div();
  const ActiveFileReview& review = *frame.review;
  // Has to come before the model is filled, as everything below relies on a finished diff.
  if (review.comparing()) {
    return div()
        .id("review-rows-comparing")
        .p(rems(0.75))
        .text_color(rgb(frame.palette.text_secondary))
        .child(std::string(review_text(ReviewText::Comparing, frame.russian)));
  }
  // Held by a shared pointer so that the callback can keep the model, and copying the callback
  // does not copy the hunks and rows.
  auto model = std::make_shared<ReviewRowsModel>();
  model->palette = frame.palette;
  model->russian = frame.russian;
  model->busy = frame.proposal->applying;
  model->path = review.file.path;
  model->kind = review.file.operation;
  model->diff = review.diff;
  // The next three steps depend on each other in this order: the counts need the hunks, and the
  // rows need the hunks together with the diff's lines.
  model->hunks = review_hunk_facts(view, review);
  model->counts = review_counts(review.file, model->hunks);
  model->rows = review_rows(review.diff_lines(), model->hunks);
  // One more than the model's rows, for the file header. With 40 rows the count is 41 and the
  // positions run from 0 to 40, which review_row maps back to rows[0] to rows[39].
  const std::size_t count = model->rows.size() + 1;
  // Ignores the view it is given and reads the model alone, so rows built while scrolling agree
  // with the ones already drawn. The listeners are made with rcx, the context of this call,
  // because cx belongs to the drawing that has ended.
  RenderRows render = cx.processor<std::size_t, std::size_t>(
      [model](EditorView&, std::size_t begin, std::size_t end, Window&, Context<EditorView>& rcx) {
        std::vector<AnyElement> rows;
        // The range excludes its end: begin 10 and end 35 give 25 rows, positions 10 to 34. As the
        // values are unsigned, end must not be below begin.
        rows.reserve(end - begin);
        for (std::size_t i = begin; i < end; ++i) rows.push_back(review_row(*model, i, rcx));
        return rows;
      });
  // A list of its own inside the scroll body: it fills the body and builds only the rows in view.
  // A diff line longer than the area scrolls across with the wheel and shift, or a horizontal
  // wheel.
  return uniform_list("review-rows", count, std::move(render), {.row_height = kRowHeight})
      .overflow_x_scroll()
      .flex_1()
      .min_w(px(0))
      .h_full();
}

}  // namespace vy::app
