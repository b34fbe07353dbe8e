// The code area: the review header (review mode only) and the scroll body, which holds either the
// gutter beside the code input or the review rows.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/components/editor/editor_blocks.h"
#include "app/components/editor/editor_labels.h"
#include "app/components/editor/editor_regions.h"
#include "app/components/editor/editor_review_regions.h"
#include "app/components/editor/editor_texts.h"
#include "app/components/editor/editor_view.h"
#include "app/components/text_editing/shaped_row_cache.h"
#include "app/state/review_state.h"

namespace vy::app {

using namespace ui;

namespace {

// Rows below the viewport whose numbers count for the gutter's width, so a small scroll keeps it.
constexpr std::size_t kGutterMarginRows = 8;
// Code rows the body keeps in view however many cards and panels share the editor's height.
constexpr float kMinCodeRows = 4;

// The header's numbers for one drawing. The first five describe the whole file; the rest describe
// the active hunk and keep their defaults when this file has none, so position 0 is the test for
// "no active hunk".
struct ReviewCounts {
  std::size_t n = 0;         // hunks
  std::size_t rejected = 0;  // R
  std::size_t reviewed = 0;  // V
  std::size_t pending = 0;   // P
  std::size_t accepted = 0;  // A
  std::size_t position = 0;  // p: 1-based place of the active hunk, 0 without one
  bool active_rejected = false;
  bool active_decided = false;
  bool active_collapsed = false;
};

// Derives the counts from the sizes of the file's rejected and reviewed sets and the number of
// hunks in the diff. The sets are not checked against the hunks, which is why the results are
// bounded below.
ReviewCounts review_counts(const EditorView& view, const ActiveFileReview& review) {
  ReviewCounts c;
  const ProposalFile& file = review.file;
  c.n = review.hunks().size();
  c.rejected = file.rejected_hunks.size();
  // Capped at the number of hunks, so that the unsigned subtraction for pending cannot wrap when
  // the set holds more entries than the diff has hunks.
  c.reviewed = std::min(c.n, file.reviewed_hunks.size());
  c.pending = c.n - c.reviewed;
  // Computed signed because the difference can drop below zero. With 5 hunks, 1 rejected and 3
  // reviewed, pending is 2 and accepted 2; with 3 hunks, 2 rejected and 1 reviewed, it is 3 - 2 -
  // 2 = -1 and shown as 0.
  const long accepted =
      static_cast<long>(c.n) - static_cast<long>(c.rejected) - static_cast<long>(c.pending);
  c.accepted = accepted > 0 ? static_cast<std::size_t>(accepted) : 0;
  // The active hunk carries its path, so one chosen in another file does not mark a hunk here that
  // happens to have the same index.
  if (view.active_hunk && view.active_hunk->path == file.path) {
    for (std::size_t i = 0; i < c.n; ++i) {
      if (review.hunks()[i].index != view.active_hunk->index) continue;
      // The place in the list, not the hunk's index: the third hunk gives 3 whatever its index is.
      // An index that is no longer among the hunks leaves position at 0.
      c.position = i + 1;
      const std::uint64_t index = view.active_hunk->index;
      c.active_rejected = review_hunk_is_rejected(file, index);
      c.active_decided = review_hunk_is_decided(file, index);
      // Looked up with find because the view is const here; a path without an entry has nothing
      // collapsed.
      const auto collapsed = view.collapsed_hunks.find(file.path);
      c.active_collapsed =
          collapsed != view.collapsed_hunks.end() && collapsed->second.contains(index);
      break;
    }
  }
  return c;
}

EditorText kind_label(FileEditOperation operation) {
  switch (operation) {
    case FileEditOperation::Create:
      return EditorText::KindNewFile;
    case FileEditOperation::Delete:
      return EditorText::KindDeleted;
    default:
      return EditorText::KindModified;
  }
}

// The id uses only the label's first word: "ok 3" gives "editor-review-counter:ok", so it stays
// the same as the number changes. The id is built before the label is moved into the text.
AnyElement counter_chip(std::string label, std::uint32_t background, std::uint32_t colour) {
  return div()
      .id("editor-review-counter:" + label.substr(0, label.find(' ')))
      .p_x(px(8))
      .p_y(px(2))
      .rounded(6)
      .text_size(px(11))
      .bg(rgb(background))
      .text_color(rgb(colour))
      .child(text(std::move(label)));
}

// Draws the summary and the chips from one set of counts, so the text and the enabled buttons
// agree within a frame. It needs a review whose diff is ready, because without hunks the counts
// would read as a finished review of nothing.
AnyElement review_header(EditorView& view, const EditorFrame& frame, const ActiveFileReview& review,
                         Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const bool r = frame.russian;
  const ReviewCounts c = review_counts(view, review);
  const bool applying = frame.proposal->applying;
  // The values go in the order kind, position, hunks, reviewed, pending, state. For the second of
  // 5 hunks with 3 reviewed the numbers are 2, 5, 3 and 2, and the state is "in progress" until
  // reviewed reaches 5. Without an active hunk the summary is a plain prompt.
  std::string summary = c.position > 0
                            ? fill_text(editor_text(EditorText::ReviewSummary, r),
                                        {editor_text(kind_label(review.file.operation), r),
                                         std::to_string(c.position), std::to_string(c.n),
                                         std::to_string(c.reviewed), std::to_string(c.pending),
                                         editor_text(c.reviewed < c.n ? EditorText::ReviewInProgress
                                                                      : EditorText::ReviewCompleted,
                                                     r)})
                            : std::string(editor_text(EditorText::OpenFileWithChanges, r));
  // Rejected is tested first, so a hunk that is both rejected and decided shows the warning
  // colour.
  const std::uint32_t summary_colour =
      c.active_rejected ? p.warning : (c.active_decided ? p.accent : p.text_secondary);
  // Captures by reference, so it may be used only while this function runs; the action itself is
  // moved into the button.
  auto chip = [&](const char* icon, EditorText hint, std::uint8_t variant, bool disabled,
                  EditorAction action) {
    return editor_icon_button(p, icon, std::string(editor_text(hint, r)), variant, disabled, 24, 10,
                              std::move(action), cx);
  };
  // Each chip's flag says when it is disabled. The previous chip needs position 2 or more, and the
  // next one a position below the number of hunks. The jump is off when nothing is pending and
  // also when every hunk still is. Accept is enabled only on a rejected hunk and reject only on
  // one that is not, so the two are never enabled together. Collapse, accept and reject also stop
  // while the proposal is being applied, whereas moving between hunks stays possible.
  Div chips =
      div()
          .id("editor-review-chips")
          .flex()
          .flex_row()
          .flex_wrap()
          .items_center()
          .gap(px(4))
          .child(counter_chip("ok " + std::to_string(c.accepted), p.bg_raised, p.text_secondary))
          .child(counter_chip("skip " + std::to_string(c.rejected), p.danger_soft, p.warning))
          .child(counter_chip("todo " + std::to_string(c.pending), p.warning, p.bg))
          .child(chip("icons/chevron-up.svg", EditorText::PreviousHunk, kIconNeutral,
                      c.position < 2,
                      [](EditorView& v, Context<EditorView>& x) { v.move_active_hunk(-1, x); }))
          .child(chip("icons/chevron-down.svg", EditorText::NextHunk, kIconNeutral,
                      c.position == 0 || c.position >= c.n,
                      [](EditorView& v, Context<EditorView>& x) { v.move_active_hunk(1, x); }))
          .child(
              chip("icons/arrow-right.svg", EditorText::JumpToNextPending, kIconNeutral,
                   c.position == 0 || c.pending == 0 || c.pending == c.n,
                   [](EditorView& v, Context<EditorView>& x) { v.jump_to_next_pending_hunk(x); }))
          .child(chip(
              c.active_collapsed ? "icons/chevron-down.svg" : "icons/chevron-up.svg",
              c.active_collapsed ? EditorText::ExpandActiveHunk : EditorText::CollapseActiveHunk,
              kIconNeutral, c.position == 0 || applying,
              [](EditorView& v, Context<EditorView>& x) { v.toggle_hunk_collapse(x); }))
          .child(chip("icons/check.svg", EditorText::AcceptActiveHunk, kIconPrimary,
                      c.position == 0 || !c.active_rejected || applying,
                      [](EditorView& v, Context<EditorView>& x) { v.click_accept_hunk(x); }))
          .child(chip("icons/close.svg", EditorText::RejectActiveHunk, kIconDanger,
                      c.position == 0 || c.active_rejected || applying,
                      [](EditorView& v, Context<EditorView>& x) { v.click_reject_hunk(x); }));
  return div()
      .id("editor-review-header")
      .border_b(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg))
      .p_x(px(12))
      .p_y(px(4))
      .child(div()
                 .flex()
                 .flex_row()
                 .flex_wrap()
                 .items_center()
                 .justify_between()
                 .gap(px(8))
                 .child(div()
                            .id("editor-review-summary")
                            .text_size(px(11))
                            .text_color(rgb(summary_colour))
                            .child(text(std::move(summary))))
                 .child(std::move(chips)));
}

// The gutter's numbers: as tall as the lines, as wide as the widest number near the view, and
// painting only the rows inside the clip, each number shaped once while it stays in view (the
// editor's row cache). So a frame, or a scroll, costs the same whatever the length of the file.
class GutterNumbers : public CustomElement {
 public:
  // Keeps a reference to the row cache, which therefore has to outlive the element; the gutter
  // passes the one owned by the view. The caret line is 1-based, like the numbers drawn.
  GutterNumbers(ShapedRowCache& rows, std::size_t lines, std::size_t widest,
                std::optional<std::uint32_t> caret_line, Rgba caret_colour)
      : rows_(rows),
        lines_(lines),
        widest_(widest),
        caret_line_(caret_line),
        caret_colour_(caret_colour) {}

 protected:
  // Sizes the element without visiting its lines: only the widest number is shaped for the width,
  // and the height is the line count times the row height, so 1000 lines take 21000 px. The style
  // must be set before shaping, since the font and size decide the width.
  void request_layout(Window& window, App& app) override {
    const TextStyle& ts = window.text_style();
    rows_.set_style(
        RowStyle{Font{ts.family, ts.weight, ts.italic}, ts.font_px(window.rem_size()), black()});
    style.layout.width = px(rows_.shape(app.text_system(), line_number_cell(widest_))->width());
    style.layout.height = px(kCodeRowHeight * static_cast<float>(lines_));
  }
  void paint(const Bounds& bounds, Window& window, App& app) override {
    const Bounds clip = window.clip();
    if (clip.empty()) return;
    // Turns a window y into a row index. Negative rows become 0 before the cast, because
    // converting a negative float to an unsigned type is undefined, and rows past the end become
    // the line count.
    const auto row_at = [&](float y) {
      const float row = std::floor((y - bounds.top()) / kCodeRowHeight);
      return row > 0 ? std::min(lines_, static_cast<std::size_t>(row)) : std::size_t{0};
    };
    const std::size_t first = row_at(clip.top());
    // One is added so that the row cut by the clip's lower edge is painted too. With the clip from
    // 50 to 100 px below the top, first is 2 and end is 4 + 1 = 5, so the numbers 3, 4 and 5 are
    // drawn.
    const std::size_t end = std::min(lines_, row_at(clip.bottom()) + 1);
    const Rgba colour = window.text_style().color;
    for (std::size_t row = first; row < end; ++row) {
      // Rows count from 0 and the caret line from 1, hence the + 1.
      const bool caret = caret_line_ && *caret_line_ == row + 1;
      // Each number sits in its row's 21 px as a 17 px line, 2 px from the row's top.
      window.paint_line(
          rows_.shape(app.text_system(), line_number_cell(row + 1)),
          {bounds.left(), bounds.top() + kCodeRowHeight * static_cast<float>(row) + kNumberInset},
          kCodeRowHeight - 2 * kNumberInset, caret ? caret_colour_ : colour);
    }
    // Comes after the loop, once the rows in view have been asked for; an empty clip returns
    // earlier and leaves the cache as it was.
    rows_.sweep();
  }

 private:
  static constexpr float kNumberInset = 2;
  ShapedRowCache& rows_;
  std::size_t lines_;
  std::size_t widest_;
  std::optional<std::uint32_t> caret_line_;
  Rgba caret_colour_;
};

// The line numbers 1…L beside the code rows. The column is as wide as the widest number near the
// viewport of the last layout, as the code input's rows are drawn.
AnyElement gutter(EditorView& view, const EditorFrame& frame, Window& window, float height) {
  const ThemePalette& p = frame.palette;
  const std::size_t lines = frame.line_count;
  const float offset = view.code_scroll.offset().y;
  float viewport = view.code_scroll.bounds().size.height;
  // Before the first layout the body has no height; the window's stands in, so that the first
  // frame already reserves room for the numbers it may show.
  if (viewport <= 0) viewport = window.viewport_size().height;
  // Near the top the offset is smaller than the padding and the quotient negative; it is raised to
  // 0 before the cast to an unsigned type.
  const auto first_visible = static_cast<std::size_t>(
      std::max(0.0f, std::floor((offset - kCodeTopPadding) / kCodeRowHeight)));
  // The largest number the width has to allow for. From row 10 with a viewport of 420 px it is 10
  // + 20 + 8 + 1 = 39, or the line count if that is smaller.
  const std::size_t end = std::min(
      lines, first_visible + static_cast<std::size_t>(std::ceil(viewport / kCodeRowHeight)) +
                 kGutterMarginRows + 1);
  // The vertical padding is the same constant that the row computation above subtracts, so the two
  // have to change together. The widest number passed on is at least 1, which keeps the column
  // from being measured for number 0.
  return div()
      .id("editor-gutter")
      .flex()
      .flex_col()
      .flex_shrink_0()
      .p_x(px(8))
      .p_y(px(kCodeTopPadding))
      .bg(rgb(p.bg_surface))
      .border_r(1)
      .border_color(rgb(p.border))
      .font_family("Menlo")
      .text_size(px(13))
      .text_color(rgb(p.text_secondary))
      .min_h(px(height))
      .child(GutterNumbers(view.gutter_rows, lines, std::max<std::size_t>(end, 1), frame.caret_line,
                           rgb(p.warning)));
}

}  // namespace

// Returns the wrapper in either case, left empty when there is no review or its diff is not ready,
// so the caller can always place the result.
AnyElement editor_review_header(EditorView& view, const EditorFrame& frame,
                                Context<EditorView>& cx) {
  Div wrapper = div().id("editor-review-header-wrapper").flex_shrink_0();
  // Its counters need the file's hunks; until they are known the rows say so.
  if (!frame.review || frame.review->comparing()) return wrapper;
  return std::move(wrapper).child(review_header(view, frame, *frame.review, cx));
}

// Builds the vertical scroller and picks its content by whether the frame has a review. When
// editing, the code viewport has a minimum width of 0, because a flex item otherwise will not
// shrink below its content and a long line would widen the row instead of scrolling inside it. The
// holder in it is at least as wide as the viewport, so short lines still fill it.
AnyElement editor_scroll_body(EditorView& view, const EditorFrame& frame, Window& window,
                              Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  // Used as the minimum height of both the gutter and the code viewport, so the two columns cover
  // the same length.
  const float height = frame.code_area_height();
  // The minimum height is the top padding plus 4 rows of 21 px, 84 px of code. Pointer moves that
  // reach the body hide the hover hint; those over an enabled icon button are stopped there.
  Div body =
      div()
          .id("editor-scroll-body")
          .flex_1()
          .min_h(px(kCodeTopPadding + kMinCodeRows * kCodeRowHeight))
          .overflow_y_scroll()
          .track_scroll(view.code_scroll)
          .bg(rgb(p.bg))
          .on_mouse_move([weak = cx.weak_entity()](const MouseMoveEvent&, Window&, App& app) {
            weak.update(app,
                        [](EditorView& v, Context<EditorView>& vcx) { v.hide_hover_hint(vcx); });
          });
  // A review replaces the gutter and the code input altogether, even while its diff is still being
  // computed.
  if (frame.review) return std::move(body).child(editor_review_rows(view, frame, cx));
  // The row is at least as tall as the body, so the gutter runs down to the status line however
  // short the file. The code scrolls across in a viewport of its own beside the gutter, which stays
  // in place; the body scrolls both down.
  return std::move(body).child(div()
                                   .id("editor-editing-row")
                                   .flex()
                                   .flex_row()
                                   .w_full()
                                   .min_h(pct(100))
                                   .child(gutter(view, frame, window, height))
                                   .child(div()
                                              .id("editor-code-viewport")
                                              .flex_1()
                                              .min_w(px(0))
                                              .min_h(px(height))
                                              .overflow_x_scroll()
                                              .track_scroll(view.code_hscroll)
                                              .child(div()
                                                         .id("editor-input-holder")
                                                         .flex_shrink_0()
                                                         .min_w(pct(100))
                                                         .font_family("Menlo")
                                                         .text_size(px(13))
                                                         .line_height(px(kCodeRowHeight))
                                                         .text_color(rgb(p.text))
                                                         .child(view.code_input))));
}

}  // namespace vy::app
