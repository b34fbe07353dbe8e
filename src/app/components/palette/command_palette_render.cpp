// The palette's drawing: header with caption, title and close button, the query line, the hint,
// and the result rows under a section header at every change of section.
#include <string>
#include <utility>

#include "app/assets/theme_palette.h"
#include "app/components/palette/command_palette_view.h"
#include "app/components/palette/palette_actions.h"
#include "app/components/palette/palette_texts.h"
#include "core/support/visible_name.h"

namespace vy::app {

using namespace ui;
namespace tx = palette_texts;

namespace {

Div sized_text(float size, std::uint32_t color, std::string label) {
  return div().text_size(px(size)).text_color(rgb(color)).child(text(std::move(label)));
}

// Builds the strip above the query line. The titles take the free width, and the close button is
// kept from shrinking, so a narrow window squeezes the text first.
Div header(const ThemePalette& p, bool ru, Context<CommandPaletteView>& cx) {
  Div titles =
      div()
          .flex_col()
          .flex_1()
          .child(sized_text(10, p.text_muted, std::string(tx::kCaption.in(ru))))
          .child(
              sized_text(18, p.text, std::string(tx::kTitle.in(ru))).font_weight(600).p_t(px(4)));
  Div close =
      div()
          .id("palette-close")
          .size(px(40))
          .flex_shrink_0()
          .rounded(8)
          .border()
          .border_color(rgb(p.border_strong))
          .bg(rgb(p.bg_highlight))
          .flex()
          .items_center()
          .justify_center()
          .cursor_pointer()
          .text_color(rgb(p.danger))
          .hover([&](HoverStyle& h) {
            h.background = rgb(p.danger_soft);
            h.border_color = rgb(p.danger);
            h.text_color = rgb(p.danger);
          })
          .on_mouse_down(
              MouseButton::Left,
              cx.listener<MouseDownEvent>([](CommandPaletteView& v, const MouseDownEvent&, Window&,
                                             Context<CommandPaletteView>& vcx) {
                // Goes through the same ClosePalette action as a dismissal from the query field,
                // so both ways of closing run one path.
                run_palette_action(v, PaletteAction{PaletteAction::Kind::ClosePalette, {}}, vcx);
              }))
          .child(text("×"));
  return div()
      .flex()
      .items_center()
      .p_y(px(8))
      .p_x(px(12))
      .border_b()
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_panel))
      .child(std::move(titles))
      .child(std::move(close));
}

// Draws one result as a card: title and section on the first line, description below. `selected`
// only picks the colours here; the caller decides which row has it. The palette and the item are
// needed only during the call, because the press handler carries its own copy of the action.
Div result_row(const ThemePalette& p, const PaletteItem& item, std::size_t index, bool selected,
               Context<CommandPaletteView>& cx) {
  const std::uint32_t accent_or = selected ? p.accent : p.text;
  Div first_line =
      div()
          .flex()
          .items_center()
          .justify_between()
          .child(div()
                     .min_w(px(0))
                     .truncate()
                     .text_color(rgb(accent_or))
                     .child(text(visible_name(item.title))))
          .child(sized_text(10, selected ? p.accent : p.text_secondary, std::string(item.section)));
  // The id comes from the position in the list, not from the item, so after a new query
  // "palette-row-0" names whatever result is now first.
  return div()
      .id("palette-row-" + std::to_string(index))
      .flex()
      .flex_col()
      .p_y(px(8))
      .p_x(px(12))
      .rounded(8)
      .border()
      .border_color(rgb(selected ? p.accent : p.border))
      .bg(rgb(selected ? p.accent_soft : p.bg_surface))
      .cursor_pointer()
      .hover([&](HoverStyle& h) {
        // A selected row keeps its accent colours under the pointer, so hovering never hides which
        // row Enter would run.
        h.background = rgb(selected ? p.accent_soft : p.bg_selected);
        h.border_color = rgb(selected ? p.accent : p.border_strong);
      })
      .on_mouse_down(MouseButton::Left,
                     cx.listener<MouseDownEvent>(
                         [action = item.action](CommandPaletteView& v, const MouseDownEvent&,
                                                Window&, Context<CommandPaletteView>& vcx) {
                           // The action was copied when the row was built. The results can be
                           // replaced before the press arrives, and a reference or an index into
                           // them could then point at another item or at nothing.
                           run_palette_action(v, action, vcx);
                         }))
      .child(std::move(first_line))
      .child(sized_text(11, p.text_secondary, visible_name(item.description)).p_t(px(2)));
}

}  // namespace

// Reads theme, language, query and results anew on each draw, so a change of any of them needs
// only a redraw. Asking for the results also checks whether the workspace files are out of date,
// which means a draw can start a file walk.
AnyElement CommandPaletteView::render(Window&, Context<CommandPaletteView>& cx) {
  const ThemePalette& p = theme_palette(*state_->theme_mode.read());
  const bool ru = is_russian();
  const std::vector<PaletteItem>& results = palette_results(query_text(cx.app()), cx);
  // The stored selection may lie past the end when the results have shrunk. It is clamped for
  // drawing only and `selected` is not written: with 3 results and a selection of 7, row 2 is
  // highlighted, the same row that Enter takes.
  const std::size_t drawn_selection = results.empty() ? 0 : std::min(selected, results.size() - 1);

  // The list takes the height left by the parts above it. The zero minimum height lets it become
  // smaller than its rows, so that it scrolls instead of pushing the layout beyond the window.
  Div list = div()
                 .id("palette-results")
                 .flex_col()
                 .flex_1()
                 .min_h(px(0))
                 .overflow_y_scroll()
                 .track_scroll(scroll_handle_)
                 .p(px(12))
                 .bg(rgb(p.bg_sidebar));
  if (results.empty()) {
    list.child(div()
                   .p_y(px(8))
                   .p_x(px(12))
                   .text_color(rgb(p.text_secondary))
                   .child(text(std::string(tx::kNoMatches.in(ru)))));
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    // Compares neighbours only: sections A, A, B give headers above rows 0 and 2. A section that
    // came back later in the list would get a second header, so the order of the results decides
    // the grouping. The test for i == 0 also keeps results[i - 1] in range.
    if (i == 0 || results[i].section != results[i - 1].section) {
      list.child(sized_text(11, p.text_muted, std::string(results[i].section))
                     .p_x(px(12))
                     .p_t(px(8))
                     .p_b(px(4)));
    }
    list.child(result_row(p, results[i], i, i == drawn_selection, cx));
  }

  // Header, query field and hint are siblings of the list, not its children, so they stay in place
  // while the results scroll.
  return div()
      .flex_col()
      .size_full()
      .bg(rgb(p.bg_surface))
      .child(header(p, ru, cx))
      .child(div()
                 .p_y(px(8))
                 .p_x(px(12))
                 .border_b()
                 .border_color(rgb(p.border))
                 .bg(rgb(p.bg_surface))
                 .child(div()
                            .id("palette-query")
                            .flex_col()
                            .w_full()
                            .border()
                            .border_color(rgb(p.border))
                            .rounded(8)
                            .bg(rgb(p.bg_raised))
                            .child(query_input_)))
      .child(sized_text(11, p.text_secondary, std::string(tx::kHint.in(ru)))
                 .p_y(px(4))
                 .p_x(px(12))
                 .border_b()
                 .border_color(rgb(p.border))
                 .bg(rgb(p.bg_surface)))
      .child(std::move(list));
}

}  // namespace vy::app
