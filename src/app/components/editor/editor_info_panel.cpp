// The info panel: what the language-server actions last produced. Each section is drawn only
// when it has something to show, so with no results the panel takes no space.

#include <algorithm>
#include <string>
#include <utility>

#include "app/components/editor/editor_blocks.h"
#include "app/components/editor/editor_labels.h"
#include "app/components/editor/editor_regions.h"
#include "app/components/editor/editor_texts.h"
#include "app/components/editor/editor_view.h"
#include "core/support/unicode.h"

namespace vy::app {

using namespace ui;

namespace {

// Limits the reference rows and the code action rows separately, so one drawing builds at most 12
// of each however long the server's lists are.
constexpr std::size_t kMaxInfoRows = 12;

// Takes the body by value because the frame is const: the caller's string is copied into the
// parameter, then moved on to the text element.
AnyElement card_body(const ThemePalette& p, std::string body) {
  return div()
      .p_x(px(12))
      .p_b(px(8))
      .text_color(rgb(p.text_secondary))
      .child(text(std::move(body)));
}

// At most six lines.
AnyElement hover_block(const EditorFrame& frame) {
  // Every early return hands back this childless div, so the caller can add the block without a
  // check. It does not shrink, so a tall card overflows into the scrolling parent instead of being
  // squeezed.
  Div block = div().id("editor-hover-block").flex_col().flex_shrink_0();
  // After a switch to another tab the flag turns false and the card goes, though frame.lsp may
  // still hold the text.
  if (!frame.lsp.hover || !frame.lsp_texts_of_active_file) return block;
  // The reduction can leave nothing, as with a text of only fences and blank lines; without the
  // check below, a title would stand over an empty body.
  std::optional<std::string> shown = reduce_hover_text(*frame.lsp.hover);
  if (!shown) return block;
  const ThemePalette& p = frame.palette;
  return std::move(block).child(
      editor_section_card(p, std::string(editor_text(EditorText::HoverTitle, frame.russian)),
                          div()
                              .id("editor-hover-text")
                              .p_x(px(12))
                              .p_b(px(8))
                              .font_family("Menlo")
                              .text_color(rgb(p.text_secondary))
                              .child(text(std::move(*shown))),
                          true));
}

// Adds up to three cards in a fixed order: last action, references, code actions. Only the first
// depends on which file made the request; a reference row carries its own path, so it stays usable
// after a tab switch.
AnyElement results_block(const EditorFrame& frame, Context<EditorView>& cx) {
  const ThemePalette& p = frame.palette;
  const bool r = frame.russian;
  Div block = div().id("editor-results-block").flex_col().flex_shrink_0();
  const LspResults& lsp = frame.lsp;
  // Trimming only decides whether there is any text; the card gets the untrimmed string.
  if (frame.lsp_texts_of_active_file && lsp.last_action &&
      !trim_white_space(*lsp.last_action).empty()) {
    // The result of child() is dropped and block is used again below, so this relies on child()
    // changing the object itself. The row loops do the same.
    std::move(block).child(editor_section_card(p,
                                               std::string(editor_text(EditorText::LastAction, r)),
                                               card_body(p, *lsp.last_action), false));
  }
  if (!lsp.references.empty()) {
    Div rows = div().flex().flex_col().p_x(px(12)).p_b(px(8));
    const std::size_t shown = std::min(lsp.references.size(), kMaxInfoRows);
    for (std::size_t i = 0; i < shown; ++i) {
      // A copy, because the click handler runs after this drawing's frame may be gone; a captured
      // reference into frame.lsp could dangle.
      const LspTarget target = lsp.references[i];
      std::move(rows).child(
          div()
              .id("editor-reference:" + std::to_string(i))
              .p_y(px(4))
              .rounded(6)
              .cursor_pointer()
              .hover([&](HoverStyle& h) { h.background = rgb(p.bg_raised); })
              .on_mouse_down(
                  MouseButton::Left,
                  cx.listener<MouseDownEvent>([target](EditorView& v, const MouseDownEvent&,
                                                       Window&, Context<EditorView>& vcx) {
                    v.open_location(target.path, target.line, target.character, vcx);
                  }))
              .child(text(target.path + ":" + std::to_string(target.line + 1) + ":" +
                          std::to_string(target.character + 1))));
    }
    // The title counts the whole list, not the rows: 30 references give a 30 in the title above 12
    // rows.
    std::move(block).child(
        editor_section_card(p,
                            fill_text(editor_text(EditorText::ReferencesTitle, r),
                                      {std::to_string(lsp.references.size())}),
                            std::move(rows), false));
  }
  if (!lsp.code_actions.empty()) {
    Div actions =
        div()
            .id("editor-code-actions")
            .flex()
            .flex_col()
            .p_x(px(8))
            .p_y(px(4))
            .border_b(1)
            .border_color(rgb(p.border))
            .bg(rgb(p.bg_surface))
            .child(div()
                       .p_b(px(4))
                       .text_color(rgb(p.text_secondary))
                       .child(text(fill_text(editor_text(EditorText::CodeActionsTitle, r),
                                             {std::to_string(lsp.code_actions.size())}))));
    const std::size_t shown = std::min(lsp.code_actions.size(), kMaxInfoRows);
    for (std::size_t i = 0; i < shown; ++i) {
      // A reference is enough here: title and detail are read while the row is built, and the
      // handler captures only i.
      const CodeActionEntry& entry = lsp.code_actions[i];
      std::move(actions).child(
          div()
              .id("editor-code-action:" + std::to_string(i))
              .flex()
              .flex_col()
              .p_y(px(2))
              .cursor_pointer()
              .hover([&](HoverStyle& h) { h.background = rgb(p.bg_raised); })
              .on_mouse_down(MouseButton::Left,
                             cx.listener<MouseDownEvent>([i](EditorView& v, const MouseDownEvent&,
                                                             Window&, Context<EditorView>& vcx) {
                               // The loop starts at 0 and skips nothing, so i is also the position
                               // in the full list. Sorting or filtering the rows would need the
                               // original index carried along.
                               v.apply_code_action(i, vcx);
                               vcx.notify();
                             }))
              .child(div().child(text(entry.title)))
              .child(div()
                         .text_size(px(11))
                         .text_color(rgb(p.text_secondary))
                         .child(text(code_action_detail(entry.kind, entry.disabled_reason)))));
    }
    std::move(block).child(std::move(actions));
  }
  return block;
}

}  // namespace

// The cards and the code share the panel's height: past half of it, or where the code would go
// below its minimum rows (editor_scroll_body), the cards scroll together, so none of them is ever
// drawn over the code however short the window.
AnyElement editor_info_cards(const EditorFrame& frame, Context<EditorView>& cx) {
  // The zero minimum height lets this box shrink below its content, which a flex item by default
  // would not do; scrolling then reaches the rest.
  return div()
      .id("editor-info-cards")
      .flex_col()
      .min_h(px(0))
      .max_h(pct(50))
      .overflow_y_scroll()
      .child(hover_block(frame))
      .child(results_block(frame, cx));
}

}  // namespace vy::app
