/*
 * Draws a placeholder for the chat panel as one column of four bands: a top bar, a message area
 * with a short card, an input box and a row of controls under it. The tree is built anew on each
 * call from the colours and the language flag, and nothing is kept between calls. The controls are
 * plain glyph boxes without an id or a handler, so no PanelActions is needed here. The message
 * band takes the free height while the other three keep theirs, which holds the input at the
 * bottom edge.
 */
#include "app/components/chat/panel/no_workspace_panel.h"

#include <string>

#include "app/components/chat/panel/panel_texts.h"
#include "ui/text_element.h"

namespace vy::app {
namespace {

using ui::div;
using ui::px;
using ui::rems;

// A square box with one centred character. It refuses to shrink, so a narrow panel can't squash it
// out of shape. It is returned by value for the caller to style further, and a later call
// overrides an earlier one: the arrow in the bottom row replaces the muted text colour set here.
ui::Div glyph(const char* g, float size, const PanelColors& c) {
  return div()
      .size(px(size))
      .flex_shrink_0()
      .rounded(8)
      .text_color(c.text_muted)
      .flex_row()
      .items_center()
      .justify_center()
      .child(g);
}

}  // namespace

ui::Div no_workspace_panel(const PanelColors& c, bool russian) {
  // Copies the table's string_view into an owned string for the element that shows it. Both
  // lambdas capture by reference, which holds because they are called only while this function
  // runs.
  auto text_of = [&](PanelText id) { return std::string(panel_text(id, russian)); };
  // The bar's two glyphs add a border and a surface fill to the plain box.
  auto bar_glyph = [&](const char* g) {
    return glyph(g, 34, c).border().border_color(c.divider).bg(c.surface);
  };
  // The empty flex_1 boxes in the bar and the bottom row are spacers that push what follows them
  // to the right edge. The message band's zero min_h lets it become shorter than its card in a low
  // window, so the bands below it aren't pushed out.
  return div()
      .flex_col()
      .size_full()
      .bg(c.app_background)
      .child(div()
                 .flex_row()
                 .flex_none()
                 .h(px(50))
                 .items_center()
                 .p_x(rems(0.75f))
                 .p_y(rems(0.5f))
                 .border_b()
                 .border_color(c.divider)
                 .bg(c.app_background)
                 .child(div()
                            .flex_row()
                            .items_center()
                            .gap(rems(0.5f))
                            .child(div().size(px(8)).rounded(4).bg(kIdleDot))
                            .child(div()
                                       .text_color(c.text_primary)
                                       .font_weight(600)
                                       .child(text_of(PanelText::NewDialog))))
                 .child(div().flex_1())
                 .child(div()
                            .flex_row()
                            .gap(rems(0.5f))
                            .child(bar_glyph("\u25F7"))
                            .child(bar_glyph("+"))))
      .child(div()
                 .flex_1()
                 .min_h(px(0))
                 .p(rems(0.75f))
                 .child(div()
                            .flex_col()
                            .rounded(12)
                            .border()
                            .border_color(c.divider)
                            .bg(c.surface)
                            .p_x(rems(1.25f))
                            .p_y(rems(1))
                            .child(div()
                                       .text_size(px(15))
                                       .font_weight(600)
                                       .text_color(c.text_primary)
                                       .child(ui::text(text_of(PanelText::NoWorkspaceHeading))))
                            .child(div()
                                       .text_size(px(13))
                                       .text_color(c.text_muted)
                                       .p_t(rems(0.5f))
                                       .child(ui::text(text_of(PanelText::NoWorkspaceLine))))))
      .child(div()
                 .flex_none()
                 .border_t()
                 .border_color(c.divider)
                 .bg(c.app_background)
                 .p_x(rems(0.75f))
                 .p_y(rems(0.5f))
                 .child(div()
                            .min_h(px(80))
                            .rounded(12)
                            .border()
                            .border_color(c.divider)
                            .bg(c.surface)
                            .p(rems(0.75f))
                            .text_color(c.text_muted)
                            .child(ui::text(text_of(PanelText::NoWorkspaceInput)))))
      .child(
          div()
              .flex_row()
              .flex_none()
              .items_center()
              .p_x(rems(0.75f))
              .p_b(rems(0.5f))
              .child(div()
                         .flex_row()
                         .gap(rems(0.25f))
                         .child(glyph("@", 28, c))
                         .child(glyph("#", 28, c)))
              .child(div().flex_1())
              .child(div()
                         .flex_row()
                         .items_center()
                         .gap(rems(0.5f))
                         .child(div()
                                    .text_size(px(11))
                                    .text_color(c.text_muted)
                                    .child(text_of(PanelText::NoWorkspaceModel)))
                         .child(glyph("\u2192", 30, c).bg(c.accent).text_color(c.app_background))));
}

}  // namespace vy::app
