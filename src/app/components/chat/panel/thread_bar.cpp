/*
 * Builds the conversation bar: a status dot and the title on the left, two icon buttons on the
 * right. thread_title picks the text; thread_bar lays it out and hands two callbacks from
 * PanelActions to bar_button, which runs them on a left mouse press.
 */
#include "app/components/chat/panel/thread_bar.h"

#include <utility>

#include "app/components/chat/panel/panel_texts.h"
#include "ui/text_element.h"

namespace vy::app {
namespace {

using ui::div;
using ui::px;
using ui::rems;

// A fixed 34 px square that does not shrink, so a narrow panel takes width from the title instead.
// `press` is moved into the mouse handler, which outlives this call.
ui::Div bar_button(const char* glyph, const PanelColors& c, std::function<void()> press) {
  return div()
      .size(px(34))
      .flex_shrink_0()
      .rounded(8)
      .border()
      .border_color(c.divider)
      .bg(c.surface_raised)
      .text_color(c.text_muted)
      .flex_row()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .hover([&](ui::HoverStyle& h) {
        h.background = c.border;
        h.border_color = c.divider_strong;
      })
      .on_mouse_down(ui::MouseButton::Left,
                     [press = std::move(press)](const ui::MouseDownEvent&, ui::Window&, ui::App&) {
                       // An empty std::function throws when called, so an action left unset makes
                       // the button do nothing.
                       if (press) press();
                     })
      .child(glyph);
}

}  // namespace

std::string thread_title(std::optional<std::string> saved_title, bool russian) {
  // The parameter is this function's own copy, so the string can be moved out. A saved title that
  // is empty is returned as it is; the fallback is for an absent one.
  if (saved_title) return std::move(*saved_title);
  return std::string(panel_text(PanelText::NewDialog, russian));
}

ui::Div thread_bar(const std::string& title, bool busy, const PanelColors& c,
                   const PanelActions& actions) {
  // The title's column may shrink to nothing (min_w 0) and clips its text, while the dot and the
  // buttons keep their size.
  return div()
      .flex_none()
      .h(px(48))
      .p_x(rems(0.75f))
      .border_b()
      .border_color(c.divider)
      .bg(c.panel_background)
      .child(div()
                 .flex_row()
                 .w_full()
                 .h_full()
                 .items_center()
                 .gap(rems(0.5f))
                 .child(div()
                            .flex_1()
                            .min_w(px(0))
                            .flex_row()
                            .items_center()
                            .gap(rems(0.5f))
                            .child(div().size(px(8)).flex_shrink_0().rounded(4).bg(busy ? c.accent
                                                                                        : kIdleDot))
                            .child(div()
                                       .flex_1()
                                       .min_w(px(0))
                                       .overflow_hidden()
                                       .text_size(px(13))
                                       .font_weight(600)
                                       .text_color(c.text_primary)
                                       .child(ui::text(title))))
                 .child(div()
                            .flex_row()
                            .flex_none()
                            .items_center()
                            .gap(rems(0.25f))
                            .child(bar_button("\u25F7", c, actions.open_history))
                            .child(bar_button("+", c, actions.new_chat))));
}

}  // namespace vy::app
