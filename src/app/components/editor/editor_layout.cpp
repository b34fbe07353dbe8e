// The editor panel's layout and chrome: the empty state, the tab strip, the header bar with the
// review badge, action bar and rename row, and the status line.

#include <algorithm>
#include <string>
#include <utility>

#include "app/components/editor/editor_blocks.h"
#include "app/components/editor/editor_labels.h"
#include "app/components/editor/editor_regions.h"
#include "app/components/editor/editor_review_regions.h"
#include "app/components/editor/editor_texts.h"
#include "app/components/editor/editor_view.h"
#include "app/components/editor/review_texts.h"
#include "core/support/visible_name.h"

namespace vy::app {

using namespace ui;

namespace {

// A mouse move over the element hides the hover hint.
Listener<MouseMoveEvent> hides_hint(WeakEntity<EditorView> view) {
  // The listener keeps only a weak handle, so an element that holds it does not own the view. The
  // regions below each take a fresh handle from their context and move it in here.
  return [view = std::move(view)](const MouseMoveEvent&, Window&, App& app) {
    view.update(app, [](EditorView& v, Context<EditorView>& cx) { v.hide_hover_hint(cx); });
  };
}

// Makes an owned string of the looked-up text, because the callers pass it on into elements and
// buttons. Texts that go through fill_text or review_text do not come this way.
std::string text_of(EditorText id, bool russian) {
  return std::string(editor_text(id, russian));
}

// Builds one tab as a frame with two siblings, the body and the close button, each with its own
// left-press listener. The button is not a child of the body, so a press on it closes the tab
// without also passing through the body's listener that selects it. The element ids carry the
// path, which keeps the parts of different tabs apart.
AnyElement editor_tab(const EditorFrame& frame, const EditorTab& tab, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const bool active = tab.path == frame.active_path;
  // A caption of one line each, cut with "…" when the tabs must share a narrow strip.
  Div names = div().flex().flex_col().max_w(px(220)).truncate().child(
      div()
          .text_size(px(13))
          .font_weight(500)
          .text_color(rgb(active ? p.text : p.text_secondary))
          .child(text(visible_name(editor_file_name(tab.path)))));
  // A path without a folder line gets a caption of one line. The child is added to `names` in
  // place and the returned value is dropped, so this has to happen before `names` is moved into
  // the row below.
  if (std::string folders = folder_line(tab.path); !folders.empty()) {
    std::move(names).child(
        div().text_size(px(11)).text_color(rgb(p.text_muted)).child(text(visible_name(folders))));
  }
  // From left to right: the round dot that shows the active tab by its colour, then the caption. A
  // third child follows only for a tab with unsaved edits.
  Div body_row = div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .gap(rems(0.5))
                     .child(div()
                                .id("editor-tab-dot")
                                .w(px(8))
                                .h(px(8))
                                .rounded(9999)
                                .bg(rgb(active ? p.accent : p.text_muted)))
                     .child(std::move(names));
  // Added last so that the mark stands to the right of the caption, and before `body_row` is moved
  // into the tab.
  if (tab.dirty) {
    std::move(body_row).child(div().text_size(px(11)).text_color(rgb(p.warning)).child(text("●")));
  }
  // The active tab already has bg_highlight as its background, so hovering leaves it unchanged.
  // The other tabs go from bg_surface to bg_selected.
  const std::uint32_t hover_bg = active ? p.bg_highlight : p.bg_selected;
  // The listeners run after this frame is gone, so they capture their own copy of the path and not
  // the reference to `tab`.
  const std::string path = tab.path;
  return div()
      .id("editor-tab:" + tab.path)
      .flex_shrink_0()
      .flex()
      .flex_row()
      .items_center()
      .h(px(34))
      .rounded(6)
      .border(1)
      .border_color(rgb(active ? p.border_strong : p.bg_surface))
      .bg(rgb(active ? p.bg_highlight : p.bg_surface))
      .child(div()
                 .id("editor-tab-body:" + tab.path)
                 .p_y(rems(0.25))
                 .p_x(rems(0.5))
                 .cursor_pointer()
                 .hover([&](HoverStyle& h) { h.background = rgb(hover_bg); })
                 .on_mouse_down(MouseButton::Left, cx.listener<MouseDownEvent>(
                                                       [path](EditorView& v, const MouseDownEvent&,
                                                              Window&, Context<EditorView>& vcx) {
                                                         v.select_editor_tab(path, vcx);
                                                       }))
                 .child(std::move(body_row)))
      .child(div()
                 .id("editor-tab-close:" + tab.path)
                 .w(px(24))
                 .h(px(24))
                 .m_r(rems(0.25))
                 .rounded(6)
                 .border(1)
                 .border_color(rgb(p.border))
                 .bg(rgb(p.bg_highlight))
                 .flex()
                 .items_center()
                 .justify_center()
                 .cursor_pointer()
                 .text_color(rgb(p.text_secondary))
                 .hover([&](HoverStyle& h) {
                   h.background = rgb(p.danger);
                   h.border_color = rgb(p.danger);
                   h.text_color = rgb(p.bg);
                 })
                 .on_mouse_down(MouseButton::Left, cx.listener<MouseDownEvent>(
                                                       [path](EditorView& v, const MouseDownEvent&,
                                                              Window&, Context<EditorView>& vcx) {
                                                         // The strip still shows the closed tab until the
                                                         // view is drawn again, so the redraw is requested
                                                         // right after closing.
                                                         v.close_editor_tab(path, vcx);
                                                         vcx.notify();
                                                       }))
                 .child(svg("icons/close.svg").size(px(10)).text_color(rgb(p.text_secondary))));
}

// The box shared by the strip's two notes, "no open tabs" and "working file". It comes back as an
// open Div so that the caller can add the text and its own margin or text size.
Div strip_chip(const ThemePalette& p) {
  return div()
      .truncate()
      .p_y(rems(0.5))
      .p_x(rems(0.75))
      .rounded(8)
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_raised))
      .text_color(rgb(p.text_secondary));
}

// Reads only the palette and the language. Whether the badge appears at all is decided in
// editor_header_bar, by frame.review.
AnyElement review_badge(const EditorFrame& frame) {
  const ThemePalette& p = frame.palette;
  return div()
      .id("editor-review-badge")
      .p_y(rems(0.25))
      .p_x(rems(0.75))
      .rounded(9999)
      .border(1)
      .border_color(rgb(p.accent))
      .bg(rgb(p.bg_selected))
      .text_size(px(11))
      .text_color(rgb(p.accent))
      .child(text(text_of(EditorText::ReviewingBadge, frame.russian)));
}

// The rename row: its input box, then two 30 px buttons, 4 px apart and 4 px in from the left.
constexpr float kRenameBoxWidth = 220;
// Room for the longer placeholder, the Russian "Переименовать символ" (161 px at 13 px), with the
// field's padding and border: a field narrower than its placeholder wraps it below its border.
constexpr float kRenameBoxMinWidth = 184;
// In order: the left padding, a gap, the apply button, a gap, the close button, 72 px in all. With
// the box this makes a row of 184 + 72 = 256 px at least and 220 + 72 = 292 px at most. The row
// sets its padding and gaps as 0.25 rem, so the sum holds while one rem is 16 px. Change it
// together with those paddings, gaps or button sizes.
constexpr float kRenameRowButtons = 4 + 4 + 30 + 4 + 30;

// In a narrow editor the box gives up to 36 px first; then the row goes below the buttons, on a
// line of the bar's own, so its buttons are never cut off.
AnyElement rename_row(EditorView& view, const EditorFrame& frame, Context<EditorView>& cx) {
  // The row starts from 256 px, may grow to 292 px and cannot shrink below its start, which is
  // what makes the wrapping action bar move it to a new line. The apply button calls start_rename,
  // the same action that opens the row: the row is drawn only while rename_open is set, and then
  // start_rename submits the name.
  const ThemePalette& p = frame.palette;
  return div()
      .id("editor-rename-row")
      .flex()
      .flex_row()
      .items_center()
      .flex_grow()
      .flex_basis(px(kRenameBoxMinWidth + kRenameRowButtons))
      .min_w(px(kRenameBoxMinWidth + kRenameRowButtons))
      .max_w(px(kRenameBoxWidth + kRenameRowButtons))
      .gap(rems(0.25))
      .p_l(rems(0.25))
      .child(div()
                 .id("editor-rename-box")
                 .w(px(kRenameBoxWidth))
                 .min_w(px(kRenameBoxMinWidth))
                 .flex()
                 .flex_col()
                 .border(1)
                 .border_color(rgb(p.border_strong))
                 .rounded(8)
                 .bg(rgb(p.bg_raised))
                 .child(view.rename_input))
      .child(editor_icon_button(
          p, "icons/save.svg", text_of(EditorText::ApplyNewName, frame.russian), kIconPrimary,
          false, 30, 14, [](EditorView& v, Context<EditorView>& c) { v.start_rename(c); }, cx))
      .child(editor_icon_button(
          p, "icons/close.svg", text_of(EditorText::CloseRename, frame.russian), kIconNeutral,
          false, 30, 10, [](EditorView& v, Context<EditorView>& c) { v.close_rename_row(c); }, cx));
}

// Builds the buttons that act on the active file, with the rename row as the last child while it
// is open. Each button only calls a method of the view. The rename button keeps one action in both
// states and changes its icon colour and hint with rename_open: the first press opens the row, the
// next one confirms the name.
AnyElement action_bar(EditorView& view, const EditorFrame& frame, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const bool r = frame.russian;
  // Fixes what the bar's buttons have in common, the 30 px button and the 14 px icon, so that each
  // call names only its icon, hint, variant and action. It captures locals by reference and must
  // not be kept beyond this function.
  auto chip = [&](const char* icon, EditorText hint, std::uint8_t variant, EditorAction action) {
    return editor_icon_button(p, icon, text_of(hint, r), variant, false, 30, 14, std::move(action),
                              cx);
  };
  // The buttons are packed to the right end and may wrap onto further lines, which the rename row
  // needs in a narrow editor.
  Div bar =
      div()
          .id("editor-action-bar")
          .flex()
          .flex_row()
          .flex_wrap()
          .items_center()
          .justify_end()
          .gap(rems(0.25))
          .child(chip("icons/info.svg", EditorText::HoverInformation, kIconNeutral,
                      [](EditorView& v, Context<EditorView>& c) { v.request_hover(c); }))
          .child(chip("icons/definition.svg", EditorText::GoToDefinition, kIconNeutral,
                      [](EditorView& v, Context<EditorView>& c) { v.request_definition(c); }))
          .child(chip("icons/references.svg", EditorText::ShowReferences, kIconNeutral,
                      [](EditorView& v, Context<EditorView>& c) { v.request_references(c); }))
          .child(chip("icons/sparkles.svg", EditorText::CodeActions, kIconNeutral,
                      [](EditorView& v, Context<EditorView>& c) { v.request_code_actions(c); }))
          .child(chip("icons/rename.svg",
                      view.rename_open ? EditorText::ConfirmRename : EditorText::RenameSymbol,
                      view.rename_open ? kIconPrimary : kIconNeutral,
                      [](EditorView& v, Context<EditorView>& c) { v.start_rename(c); }))
          .child(chip("icons/refresh.svg", EditorText::ReloadFromDisk, kIconNeutral,
                      [](EditorView& v, Context<EditorView>& c) { v.reload_active_file(c); }))
          .child(
              chip("icons/save.svg", EditorText::Save, kIconPrimary,
                   [](EditorView& v, Context<EditorView>& c) { v.request_save_active_file(c); }));
  // As the last child the row is the first to wrap, so it lands under the buttons and never
  // between them.
  if (view.rename_open) return std::move(bar).child(rename_row(view, frame, cx));
  // An empty element takes the row's place, so the bar has eight children whether the row is open
  // or closed.
  return std::move(bar).child(div());
}

// The one-line bar under the code area (and under the empty state): two texts at its ends, never
// wrapped: a narrow editor cuts the left one with "…" before the right one.
Div status_row(const ThemePalette& p, std::string id) {
  // Returned without its texts: the caller adds the left one first and then the right one. The
  // right one must be given flex_shrink_0 by the caller, since that is what makes the left one
  // yield first.
  return div()
      .id(std::move(id))
      .flex()
      .flex_shrink_0()
      .flex_row()
      .items_center()
      .justify_between()
      .gap(px(12))
      .overflow_hidden()
      .p_y(rems(0.25))
      .p_x(rems(0.5))
      .border_t(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_surface))
      .text_size(px(11))
      .text_color(rgb(p.text_secondary));
}

}  // namespace

// Draws either a single note, when no tab is open, or the scrolling row of tabs with the
// working-file note at its end. The handle belongs to the caller: render passes the view's own
// one, which keeps the scroll position from frame to frame and lets it bring a tab into view.
AnyElement editor_tab_strip(const EditorFrame& frame, const ScrollHandle& scroll,
                            Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  Div strip = div()
                  .id("editor-tab-strip")
                  .flex()
                  .flex_shrink_0()
                  .flex_row()
                  .items_center()
                  .gap(rems(0.25))
                  .p_y(rems(0.25))
                  .p_x(rems(0.5))
                  .border_b(1)
                  .border_color(rgb(p.border))
                  .bg(rgb(p.bg_surface))
                  .overflow_hidden()
                  .on_mouse_move(hides_hint(cx.weak_entity()));
  // Without tabs there is nothing to scroll, so the strip ends here and `scroll` stays unused.
  if (frame.tabs.empty()) {
    return std::move(strip).child(
        strip_chip(p).child(text(text_of(EditorText::NoOpenTabs, frame.russian))));
  }
  // Every tab shows its name (each cut at 220 px at most): the tabs that do not fit scroll across,
  // by the wheel as well, so that none shrinks to a bare "…".
  Div tabs = div()
                 .id("editor-tabs")
                 .flex()
                 .flex_row()
                 .items_center()
                 .gap(rems(0.25))
                 .flex_1()
                 .min_w(px(0))
                 .overflow_x_scroll()
                 .track_scroll(scroll)
                 .on_scroll_wheel([scroll, view = cx.weak_entity()](const ScrollWheelEvent& e,
                                                                    Window& w, App& app) {
                   const Point d = e.pixel_delta(20.f);
                   if (d.x != 0 || d.y == 0) return;  // across already: the strip scrolls itself
                   // Vertical wheel movement becomes a horizontal offset, kept between 0 and the
                   // farthest scroll position. With an offset of 50 and a maximum of 70, a d.y of
                   // -40 gives 90, cut to 70, and a d.y of 60 gives -10, raised to 0.
                   const float next =
                       std::clamp(scroll.offset().x - d.y, 0.f, scroll.max_offset().width);
                   // At either end the offset cannot change. Leaving before stop_propagation lets
                   // the event go on to other listeners.
                   if (next == scroll.offset().x) return;
                   scroll.set_offset({next, 0});
                   // The strip has used the movement, so nothing further along should scroll by it
                   // as well.
                   w.stop_propagation();
                   // The new offset sits in the scroll handle and no field of the view has
                   // changed, so the view has to be told to redraw.
                   view.update(app, [](EditorView&, Context<EditorView>& vcx) { vcx.notify(); });
                 });
  // The tabs become children in the order of frame.tabs, with nothing between them.
  // EditorView::render relies on this when it passes an index in frame.tabs to scroll_to_item.
  for (const EditorTab& tab : frame.tabs) std::move(tabs).child(editor_tab(frame, tab, cx));
  // The note stands beside the scrolling row and not inside it, so it stays in place while the
  // tabs move.
  return std::move(strip)
      .child(std::move(tabs))
      .child(strip_chip(p)
                 .m_l(rems(0.25))
                 .text_size(px(11))
                 .child(text(text_of(EditorText::WorkingFile, frame.russian))));
}

// Splits the bar into a free area on the left, which takes the spare width, and the action bar on
// the right. The free area is there even without a review, holding an empty element, so it still
// hides the hover hint. The buttons lie outside it, so moving over them does not reach that
// listener.
AnyElement editor_header_bar(EditorView& view, const EditorFrame& frame, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  return div()
      .id("editor-header-bar")
      .flex()
      .flex_shrink_0()
      .flex_row()
      .items_center()
      .justify_between()
      .gap(rems(0.5))
      .p_y(rems(0.375))
      .p_x(rems(0.5))
      .border_b(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_inset))
      .overflow_hidden()
      .child(div()
                 .id("editor-header-free")
                 .flex_1()
                 .truncate()
                 .on_mouse_move(hides_hint(cx.weak_entity()))
                 .child(frame.review ? review_badge(frame) : AnyElement(div())))
      .child(action_bar(view, frame, cx));
}

// Chooses the two texts by mode. A review shows the path and language on the left and the counts
// of the proposal on the right; plain editing adds the caret position on the left and shows the
// saved state and line count on the right.
AnyElement editor_status_line(const EditorFrame& frame, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const bool r = frame.russian;
  std::string left;
  std::string right;
  if (frame.review) {
    left = fill_text(editor_text(EditorText::StatusLeftReview, r),
                     {visible_name(frame.active_path), frame.language_label});
    // While the comparison is still running a plain notice replaces all three counts, so no
    // unfinished numbers are shown.
    right = frame.review->comparing() ? std::string(review_text(ReviewText::Comparing, r))
                                      : fill_text(editor_text(EditorText::StatusRightReview, r),
                                                  {std::to_string(frame.review->changed_lines),
                                                   std::to_string(frame.review->line_count),
                                                   std::to_string(frame.review->included_hunks)});
  } else {
    // The parts are joined by " | " in both languages; only the right-hand text comes from a
    // translated pattern here.
    left = visible_name(frame.active_path) + " | " + frame.language_label + " | " +
           frame.position_label;
    right = fill_text(editor_text(EditorText::StatusRight, r),
                      {editor_text(frame.dirty ? EditorText::Dirty : EditorText::SavedWord, r),
                       std::to_string(frame.line_count)});
  }
  return status_row(p, "editor-status-line")
      .on_mouse_move(hides_hint(cx.weak_entity()))
      .child(div().id("editor-status-left").truncate().child(text(std::move(left))))
      .child(
          div().id("editor-status-right").truncate().flex_shrink_0().child(text(std::move(right))));
}

// Stands in for the whole panel when no file is active. It uses the same root id as the normal
// panel but has no focus tracking, press listener or review actions.
AnyElement editor_empty_state(const EditorFrame& frame, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const bool r = frame.russian;
  Div pills = div().flex().flex_row().flex_wrap().p_t(rems(1)).gap(rems(0.5));
  // The elements of a braced list are const, so the loop takes each label as a copy, which it can
  // then move into the pill. The last two labels are the same in both languages.
  for (std::string label :
       {text_of(EditorText::LocalEdits, r), text_of(EditorText::ConflictControl, r),
        std::string("Ctrl+S"), std::string("LSP")}) {
    std::move(pills).child(editor_pill(p, std::move(label)));
  }
  Div card = div()
                 .id("editor-empty-card")
                 .flex()
                 .flex_col()
                 .max_w(px(720))
                 .m_x_auto()
                 .rounded(8)
                 .border(1)
                 .border_color(rgb(p.border))
                 .bg(rgb(p.bg_inset))
                 .p(rems(1))
                 .child(div()
                            .text_size(px(10))
                            .font_weight(600)
                            .text_color(rgb(p.text_secondary))
                            .child(text(text_of(EditorText::EditorCaption, r))))
                 .child(div()
                            .p_t(rems(0.75))
                            .text_size(px(16))
                            .font_weight(600)
                            .text_color(rgb(p.text))
                            .child(text(text_of(EditorText::EmptyTitle, r))))
                 .child(div()
                            .p_t(rems(0.5))
                            .text_size(px(12))
                            .text_color(rgb(p.text_secondary))
                            .child(text(text_of(EditorText::EmptyDescription, r))))
                 .child(std::move(pills));
  // The strip gets a temporary scroll handle, so no scroll position is carried over from one
  // empty-state frame to the next.
  return div()
      .id("editor-panel")
      .flex()
      .flex_col()
      .size_full()
      .child(editor_tab_strip(frame, ScrollHandle{}, cx))
      .child(div()
                 .id("editor-empty-body")
                 .flex_1()
                 .min_h(px(0))
                 .bg(rgb(p.bg_inset))
                 .p(rems(1))
                 .child(std::move(card)))
      .child(status_row(p, "editor-empty-footer")
                 .child(div().truncate().child(text(text_of(EditorText::NoFileSelected, r))))
                 .child(div().truncate().flex_shrink_0().child(
                     text(text_of(EditorText::WaitingForSelection, r)))));
}

// Prepares the frame first and then hands that one copy to each region, so they all draw the same
// state. The preparation also brings the view's own fields in line, so it must come before
// anything here that reads them.
AnyElement EditorView::render(Window& window, Context<EditorView>& cx) {
  const EditorFrame frame = prepare_editor_frame(*this, window, cx);
  if (frame.active_path.empty()) return editor_empty_state(frame, cx);
  // A tab that becomes active comes into view in the strip.
  if (tab_scrolled_to != frame.active_path) {
    // Remembering the path makes this run once per change of the active file. Without it each
    // redraw would pull the strip back to the active tab and undo the user's own scrolling.
    tab_scrolled_to = frame.active_path;
    // The index doubles as the child's position in the row of tabs. If no tab has the active path,
    // the strip stays where it is.
    for (std::size_t i = 0; i < frame.tabs.size(); ++i) {
      if (frame.tabs[i].path == frame.active_path) tab_scroll.scroll_to_item(i);
    }
  }
  // The root tracks the panel's own focus handle, and a left press goes to on_panel_press, which
  // decides whether the root or the code input gets the keys.
  Div root = div()
                 .id("editor-panel")
                 .flex()
                 .flex_col()
                 .size_full()
                 .min_h(px(0))
                 .track_focus(focus_handle)
                 .on_mouse_down(MouseButton::Left,
                                cx.listener<MouseDownEvent>(
                                    [](EditorView& v, const MouseDownEvent& e, Window& w,
                                       Context<EditorView>& vcx) { v.on_panel_press(e, w, vcx); }));
  // The review actions are attached to the root before its regions are added. The regions stack
  // from top to bottom in the order of these calls.
  return with_review_actions(std::move(root), cx)
      .child(editor_tab_strip(frame, tab_scroll, cx))
      .child(editor_header_bar(*this, frame, cx))
      .child(editor_review_panel(*this, frame, cx))
      .child(editor_info_cards(frame, cx))
      .child(editor_review_header(*this, frame, cx))
      .child(editor_scroll_body(*this, frame, window, cx))
      .child(editor_status_line(frame, cx));
}

}  // namespace vy::app
