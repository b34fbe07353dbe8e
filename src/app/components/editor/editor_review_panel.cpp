// The review panel above the code: the proposal's summary, its files, whole-file decisions,
// totals, the hunk overview, the active-hunk bar, the status line and the apply row.

#include <string>
#include <utility>
#include <vector>

#include "app/components/editor/editor_blocks.h"
#include "app/components/editor/editor_frame.h"
#include "app/components/editor/editor_review_regions.h"
#include "app/components/editor/editor_view.h"
#include "app/components/editor/review_region_parts.h"
#include "app/components/editor/review_values.h"
#include "core/support/visible_name.h"

namespace vy::app {

using namespace ui;

namespace {

// The text is taken by value and moved into the element. Both colours are plain numbers that go
// through rgb() here, so callers pass palette or look values unconverted.
Div small_chip(std::string text, std::uint32_t background, std::uint32_t colour) {
  return div()
      .p_x(rems(0.5))
      .p_y(rems(0.125))
      .rounded(6)
      .text_size(px(11))
      .bg(rgb(background))
      .text_color(rgb(colour))
      .child(std::move(text));
}

// A row of chips and buttons that wraps where the panel is narrow.
Div chip_row() {
  return div().flex().flex_row().flex_wrap().items_center().gap(rems(0.25)).p_t(rems(0.25));
}

// One clickable entry for a file of the proposal: kind tag, visible name and badge. The selected
// entry differs only in colours; a press on it still calls open_review_file.
Div file_entry(const ReviewFileEntry& entry, const EditorFrame& frame, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const ChangeKindLook kind = change_kind_look(entry.kind, p);
  // The badge has two forms. With pending at 0 it shows a word on the raised background; with
  // pending at 3 it shows "3" on the warning colour, whether or not the entry is selected.
  const bool ready = entry.pending == 0;
  // This word is drawn only when pending is 0. An entry that is still comparing but has 2 pending
  // shows "2", not the comparing text.
  const ReviewText word = entry.comparing ? ReviewText::Comparing : ReviewText::Ready;
  Div badge = div()
                  .p_x(rems(0.25))
                  .p_y(rems(0.125))
                  .rounded(6)
                  .bg(rgb(ready ? p.bg_raised : p.warning))
                  .text_color(rgb(ready ? (entry.selected ? p.accent : p.text_secondary) : p.bg))
                  .child(ready ? std::string(review_text(word, frame.russian))
                               : std::to_string(entry.pending));
  // The id is built from the full path, because two files in different folders can share the file
  // name that is displayed. The press handler holds its own copy of the path, since the entry is
  // only borrowed for this drawing.
  return div()
      .id("review-file:" + entry.path)
      .flex()
      .flex_row()
      .items_center()
      .gap(rems(0.25))
      .p_x(rems(0.5))
      .p_y(rems(0.125))
      .rounded(6)
      .border(1)
      .border_color(rgb(entry.selected ? p.accent : p.border))
      .bg(rgb(entry.selected ? p.bg_selected : p.bg))
      .text_color(rgb(entry.selected ? p.accent : p.text_secondary))
      .cursor_pointer()
      .child(div()
                 .p_x(rems(0.25))
                 .p_y(rems(0.125))
                 .rounded(6)
                 .bg(rgb(kind.light))
                 .text_color(rgb(kind.strong))
                 .child(std::string(kind.tag)))
      .child(visible_name(editor_file_name(entry.path)))
      .child(std::move(badge))
      .on_mouse_move(review_hint_listener(review_file_hint(entry, frame.russian), cx))
      .on_hover(hint_ends_on_leave(cx.weak_entity()))
      .on_mouse_down(
          MouseButton::Left,
          cx.listener<MouseDownEvent>(
              [path = entry.path](EditorView& self, const MouseDownEvent&, Window&,
                                  Context<EditorView>& ecx) { self.open_review_file(path, ecx); }));
}

// Buttons that decide every hunk of the active file at once, after a chip naming the file's kind
// of change. Their handlers name no file: they call the view's methods for the file it has active
// when the press arrives.
Div whole_file_row(const ActiveFileReview& review, const ReviewCounts& counts, bool busy,
                   const EditorFrame& frame, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const bool ru = frame.russian;
  const ChangeKindLook kind = change_kind_look(review.file.operation, p);
  // The three disabled flags come from one call on the same counts and busy flag, so the rule for
  // when a button works lives in whole_file_controls and not in this layout.
  const WholeFileControls controls = whole_file_controls(counts, busy);
  // Captures by reference, which holds only because the lambda is called within this function. The
  // action itself is moved into the button and must not refer to locals; the ones below capture
  // nothing.
  auto button = [&](const char* icon, ReviewText hint, std::uint8_t variant, bool disabled,
                    EditorAction action) {
    return editor_icon_button(p, icon, std::string(review_text(hint, ru)), variant, disabled, 24,
                              10, std::move(action), cx);
  };
  return chip_row()
      .child(small_chip(std::string(editor_text(kind.label, ru)), kind.light, kind.strong)
                 .font_weight(500))
      .child(button("icons/check.svg", ReviewText::AcceptWholeFile, kIconPrimary,
                    controls.accept_disabled,
                    [](EditorView& v, Context<EditorView>& c) { v.accept_all_hunks_of_file(c); }))
      .child(button("icons/close.svg", ReviewText::RejectWholeFile, kIconDanger,
                    controls.reject_disabled,
                    [](EditorView& v, Context<EditorView>& c) { v.reject_all_hunks_of_file(c); }))
      .child(button(
          "icons/undo.svg", ReviewText::RevertFileDecisions, kIconNeutral, controls.revert_disabled,
          [](EditorView& v, Context<EditorView>& c) { v.reset_hunk_decisions_of_file(c); }));
}

// A numbered chip for one hunk; a press makes that hunk the selected one. Its colours follow from
// the state that hunk_chip_state derives from the hunk's facts, so a changed decision shows at the
// next drawing.
Div hunk_chip(const std::string& path, const HunkFacts& hunk, const EditorFrame& frame,
              Context<EditorView>& cx) {
  const ChipLook look = hunk_chip_look(hunk_chip_state(hunk), frame.palette);
  // Zero-based, as select_hunk expects it. Only the label and the id add one: index 0 is drawn as
  // "1" with the id "hunk-chip:1".
  const std::uint64_t index = hunk.hunk.index;
  return div()
      .id("hunk-chip:" + std::to_string(index + 1))
      .h(px(20))
      .min_w(px(24))
      .p_x(rems(0.375))
      .rounded(6)
      .border(1)
      .border_color(rgb(look.border))
      .bg(rgb(look.background))
      .text_color(rgb(look.text))
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .child(std::to_string(index + 1))
      .on_mouse_move(review_hint_listener(hunk_chip_hint(hunk, frame.russian), cx))
      .on_hover(hint_ends_on_leave(cx.weak_entity()))
      .on_mouse_down(MouseButton::Left, cx.listener<MouseDownEvent>(
                                            [path, index](EditorView& self, const MouseDownEvent&,
                                                          Window&, Context<EditorView>& ecx) {
                                              // Path and index are copies held by the listener.
                                              // The HunkFacts they came from sit in a vector local
                                              // to editor_review_panel, which is gone by the time
                                              // of a press.
                                              self.select_hunk(path, index, ecx);
                                            }));
}

// Draws a caption and the wrapping chips for the file's hunks. Long files are cut short:
// hunk_overview decides from the number of hunks how many get a chip and how many are only
// counted.
Div hunk_overview_block(const std::string& path, const std::vector<HunkFacts>& hunks,
                        const EditorFrame& frame, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const HunkOverview overview = hunk_overview(hunks.size());
  Div chips = div().id("hunk-chips").flex().flex_row().flex_wrap().gap(rems(0.25)).p_t(rems(0.25));
  // Chips are drawn for the first hunks in order, so 3 chips stand for hunks[0] to hunks[2]. The
  // count must not exceed hunks.size(), as the index is not checked here.
  for (std::size_t i = 0; i < overview.chips; ++i) {
    chips.child(hunk_chip(path, hunks[i], frame, cx));
  }
  // The hunks left over share one closing chip with their number. It has no id and no mouse
  // handlers, so it cannot be pressed to reach them; when nothing is left over the chip is
  // omitted.
  if (overview.overflow > 0) {
    chips.child(div()
                    .h(px(20))
                    .p_x(rems(0.5))
                    .rounded(6)
                    .border(1)
                    .border_color(rgb(p.border))
                    .bg(rgb(p.bg_raised))
                    .text_color(rgb(p.text_secondary))
                    .flex()
                    .items_center()
                    .child(overflow_chip_text(overview.overflow)));
  }
  return div()
      .flex()
      .flex_col()
      .p_t(rems(0.25))
      .child(div()
                 .text_size(px(11))
                 .text_color(rgb(p.text_secondary))
                 .child(std::string(review_text(ReviewText::HunkOverview, frame.russian))))
      .child(std::move(chips));
}

// The bar with the active hunk's state and its buttons. Accept and reject call the same
// click_accept_hunk and click_reject_hunk as the chips in the hunk's header among the code rows,
// so a change to those methods affects both places.
AnyElement active_hunk_bar_block(const std::vector<HunkFacts>& hunks, const ReviewCounts& counts,
                                 bool busy, const EditorFrame& frame, Context<EditorView>& cx) {
  // An empty result means there is no bar to show; the caller still gets an element, only one
  // without content, and can add it to its rows without a check.
  const std::optional<ActiveHunkBar> bar = active_hunk_bar(hunks, counts, busy);
  if (!bar) return div();
  const ThemePalette& p = frame.palette;
  const bool ru = frame.russian;
  // Takes the hint as text rather than as a ReviewText, because the collapse button's hint comes
  // from editor_text and the others' from review_text. The view is copied into a string for the
  // button.
  auto button = [&](const char* icon, std::string_view hint, std::uint8_t variant, bool disabled,
                    EditorAction action) {
    return editor_icon_button(p, icon, std::string(hint), variant, disabled, 24, 10,
                              std::move(action), cx);
  };
  // The collapse button swaps both icon and hint with the hunk's state: collapsed gives the down
  // chevron and the expand hint, open gives the up chevron and the collapse hint. The action is
  // the same toggle in both cases.
  return div()
      .id("active-hunk-bar")
      .p_t(rems(0.25))
      .flex()
      .flex_row()
      .flex_wrap()
      .items_center()
      .gap(rems(0.5))
      .child(div()
                 .text_size(px(11))
                 .text_color(rgb(active_hunk_bar_color(*bar, p)))
                 .child(active_hunk_bar_text(*bar, ru)))
      .child(button("icons/arrow-right.svg", review_text(ReviewText::JumpToNextPendingHunk, ru),
                    kIconNeutral, bar->next_pending_disabled,
                    [](EditorView& v, Context<EditorView>& c) { v.jump_to_next_pending_hunk(c); }))
      .child(button(
          bar->collapsed ? "icons/chevron-down.svg" : "icons/chevron-up.svg",
          editor_text(
              bar->collapsed ? EditorText::ExpandActiveHunk : EditorText::CollapseActiveHunk, ru),
          kIconNeutral, bar->collapse_disabled,
          [](EditorView& v, Context<EditorView>& c) { v.toggle_hunk_collapse(c); }))
      .child(button("icons/check.svg", review_text(ReviewText::AcceptActiveHunkIntoSet, ru),
                    kIconPrimary, bar->accept_disabled,
                    [](EditorView& v, Context<EditorView>& c) { v.click_accept_hunk(c); }))
      .child(button("icons/close.svg", review_text(ReviewText::RejectActiveHunkAndExclude, ru),
                    kIconDanger, bar->reject_disabled,
                    [](EditorView& v, Context<EditorView>& c) { v.click_reject_hunk(c); }));
}

// The actions on the whole proposal, not just the active file. All three buttons receive the same
// busy flag; the counts affect only the look of the plain apply button, through
// apply_button_variant.
Div apply_row(const ReviewCounts& counts, bool busy, const EditorFrame& frame,
              Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const bool ru = frame.russian;
  return div()
      .flex()
      .flex_row()
      .flex_wrap()
      .gap(rems(0.5))
      .p_t(rems(0.25))
      .child(editor_text_button(
          p, std::string(review_text(ReviewText::Apply, ru)), apply_button_variant(counts), busy,
          [](EditorView& v, Context<EditorView>& c) { v.apply_proposal_from_editor(c); }, cx))
      .child(editor_text_button(
          p, std::string(review_text(ReviewText::ApplyWithAutofix, ru)), kTextPrimary, busy,
          [](EditorView& v, Context<EditorView>& c) {
            v.apply_proposal_with_autofix_from_editor(c);
          },
          cx))
      .child(editor_text_button(
          p, std::string(review_text(ReviewText::DiscardChangeSet, ru)), kTextSecondary, busy,
          [](EditorView& v, Context<EditorView>& c) { v.discard_proposal_from_editor(c); }, cx));
}

// The rows of the file's hunks: its whole-file decisions, the totals, the hunk overview, the
// active hunk's bar and the status line; until its diff is ready, one line saying so.
std::vector<AnyElement> hunk_rows(const ActiveFileReview& review,
                                  const std::vector<HunkFacts>& hunks, const ReviewCounts& counts,
                                  bool busy, const EditorFrame& frame, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const bool ru = frame.russian;
  std::vector<AnyElement> rows;
  // Returns before the hunk-based rows are built, since the hunks are not known until the
  // comparison ends. The panel adds its apply row separately, so that row is shown in this state
  // too.
  if (review.comparing()) {
    rows.push_back(div()
                       .id("review-comparing")
                       .p_t(rems(0.25))
                       .text_size(px(11))
                       .text_color(rgb(p.text_secondary))
                       .child(std::string(review_text(ReviewText::Comparing, ru))));
    return rows;
  }
  // Dereferenced without a check: a frame that has a review must also have its proposal.
  const Proposal& proposal = *frame.proposal;
  rows.push_back(whole_file_row(review, counts, busy, frame, cx));
  // The totals mix two scopes: the number of files is that of the whole proposal, while the counts
  // were made from the active file and its hunks.
  rows.push_back(div()
                     .flex()
                     .flex_row()
                     .flex_wrap()
                     .gap(rems(0.25))
                     .p_t(rems(0.25))
                     .child(div()
                                .text_size(px(11))
                                .text_color(rgb(p.text_secondary))
                                .child(review_totals_text(proposal.files.size(), counts, ru))));
  // The path handed on here is what each chip's press later gives to select_hunk, so it has to be
  // the path of the file these hunks belong to.
  rows.push_back(hunk_overview_block(review.file.path, hunks, frame, cx));
  // Without an active bar this pushes an empty element, so the number of rows stays at five once
  // the diff is ready.
  rows.push_back(active_hunk_bar_block(hunks, counts, busy, frame, cx));
  // While the proposal is being applied the status line takes the warning colour; the same flag
  // goes to the buttons, so line and buttons change together.
  rows.push_back(div()
                     .id("review-status")
                     .p_t(rems(0.25))
                     .text_size(px(11))
                     .text_color(rgb(busy ? p.warning : p.text_secondary))
                     .child(review_status_text(proposal, counts, ru)));
  return rows;
}

}  // namespace

// Collects the facts once, then hands the same hunks, counts and busy flag to each section, so
// that one drawing cannot show a total that disagrees with its chips or buttons. The sections only
// read these values; changes go through the view's methods when a handler runs.
AnyElement editor_review_panel(EditorView& view, const EditorFrame& frame,
                               Context<EditorView>& cx) {
  if (!frame.review) return div();
  const ActiveFileReview& review = *frame.review;
  const ThemePalette& p = frame.palette;
  const bool ru = frame.russian;
  const Proposal& proposal = *frame.proposal;
  // A snapshot for this drawing. When applying starts or ends, the panel has to be drawn again
  // before its buttons and status line follow.
  const bool busy = proposal.applying;
  // Lives only until this function returns. Sections may read it by reference while they build,
  // but a handler must copy what it needs from it.
  const std::vector<HunkFacts> hunks = review_hunk_facts(view, review);
  // Derived from the hunks just gathered, so it has to come after them; it covers the active file
  // alone, unlike the kind totals below.
  const ReviewCounts counts = review_counts(review.file, hunks);
  const KindTotals totals = kind_totals(proposal.files);

  Div files =
      div().id("review-files").flex().flex_row().flex_wrap().gap(rems(0.25)).p_t(rems(0.25));
  // Each child() call here adds to files in place, so its result can be dropped. Entries appear in
  // the order of file_entries.
  for (const ReviewFileEntry& entry : review.file_entries) {
    files.child(file_entry(entry, frame, cx));
  }
  // The looks are fetched by operation, which gives the three totals the same colours as the kind
  // tags in the file entries below them.
  const ChangeKindLook new_look = change_kind_look(FileEditOperation::Create, p);
  const ChangeKindLook mod_look = change_kind_look(FileEditOperation::Update, p);
  const ChangeKindLook del_look = change_kind_look(FileEditOperation::Delete, p);

  // Children are laid out in the order they are added. hunk_rows contributes one row while
  // comparing and five otherwise, and the apply row follows it in both cases.
  Div container = div()
                      .id("review-panel")
                      .flex()
                      .flex_col()
                      .border_b(1)
                      .border_color(rgb(p.border))
                      .bg(rgb(p.bg_surface))
                      .p_x(rems(0.75))
                      .p_y(rems(0.5))
                      .child(div()
                                 .text_size(px(11))
                                 .font_weight(600)
                                 .text_color(rgb(p.accent))
                                 .child(std::string(review_text(ReviewText::Header, ru))))
                      .child(div()
                                 .p_t(rems(0.125))
                                 .font_weight(500)
                                 .text_color(rgb(p.text))
                                 .child(proposal.summary))
                      .child(div()
                                 .p_t(rems(0.125))
                                 .text_size(px(11))
                                 .text_color(rgb(p.text_secondary))
                                 .child(std::string(review_text(ReviewText::Description, ru))))
                      .child(chip_row()
                                 .child(small_chip("new " + std::to_string(totals.new_files),
                                                   new_look.light, new_look.strong))
                                 .child(small_chip("mod " + std::to_string(totals.modified),
                                                   mod_look.light, mod_look.strong))
                                 .child(small_chip("del " + std::to_string(totals.deleted),
                                                   del_look.light, del_look.strong)))
                      .child(std::move(files))
                      .children(hunk_rows(review, hunks, counts, busy, frame, cx))
                      .child(apply_row(counts, busy, frame, cx));
  // As a column the root lets the container take the panel's width. In a short editor it shares
  // the height with the cards and the code rows, scrolling, rather than pushing them out of view.
  return div()
      .id("review-panel-region")
      .flex()
      .flex_col()
      .min_h(px(0))
      .overflow_y_scroll()
      .child(std::move(container));
}

}  // namespace vy::app
