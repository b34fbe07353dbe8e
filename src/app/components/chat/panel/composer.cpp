/*
 * Lays out the bottom of the chat panel: the bordered input, the progress lines of a running
 * request, and a row with the model chooser and the send button. What is drawn comes from the data
 * passed in, and presses go out through the callbacks of PanelActions, so nothing is kept here
 * between calls. The two text and state helpers, send_state and working_dots, are pure functions
 * of their arguments and are not called by the layout, which takes an already chosen state and
 * finished strings.
 */
#include "app/components/chat/panel/composer.h"

#include "app/components/chat/panel/panel_texts.h"
#include "core/support/unicode.h"
#include "core/support/visible_name.h"
#include "ui/text_element.h"

namespace vy::app {
namespace {

using ui::div;
using ui::px;
using ui::rems;

// How long each dot count stays; the four counts make a full cycle of 1400 ms.
constexpr std::int64_t kDotStepMs = 350;

// The box has no press handler or pointer cursor, so the glyph in it is only drawn.
ui::Div glyph_box(const char* glyph, const PanelColors& c) {
  return div()
      .size(px(28))
      .rounded(8)
      .text_color(c.text_muted)
      .flex_row()
      .items_center()
      .justify_center()
      .child(glyph);
}

// Adapts an action without arguments to a mouse listener. The function is taken by value, so the
// listener owns its copy and does not depend on the PanelActions it came from; an empty action
// makes the press do nothing.
ui::Listener<ui::MouseDownEvent> on_press(std::function<void()> f) {
  return [f = std::move(f)](const ui::MouseDownEvent&, ui::Window&, ui::App&) {
    if (f) f();
  };
}

// The size and shape are shared by all states, so the button keeps its place when the state
// changes. Busy and Ready return their own colours, glyph and action; Inert leaves the switch for
// the muted form at the end, which has no handler and no pointer cursor.
ui::Div send_button(SendState state, const PanelColors& c, const PanelActions& actions) {
  auto b = div()
               .size(px(30))
               .flex_shrink_0()
               .rounded(8)
               .border()
               .text_size(px(15))
               .flex_row()
               .items_center()
               .justify_center();
  switch (state) {
    case SendState::Busy:
      return std::move(b)
          .bg(c.warning)
          .border_color(c.warning)
          .text_color(c.app_background)
          .hover([&](ui::HoverStyle& h) { h.background = c.warning; })
          .cursor_pointer()
          .on_mouse_down(ui::MouseButton::Left, on_press(actions.stop))
          .child("\u25A0");
    case SendState::Ready:
      return std::move(b)
          .bg(c.accent)
          .border_color(c.accent)
          .text_color(c.app_background)
          .hover([&](ui::HoverStyle& h) {
            h.background = c.accent_hover;
            h.border_color = c.accent_hover;
            h.text_color = c.app_background;
          })
          .cursor_pointer()
          .on_mouse_down(ui::MouseButton::Left, on_press(actions.send))
          .child("\u2192");
    case SendState::Inert:
      break;
  }
  return std::move(b)
      .bg(c.hover_background)
      .border_color(c.divider)
      .text_color(c.text_faint)
      .child("\u2192");
}

ui::Div model_chooser(const std::string& model, const PanelColors& c, bool russian,
                      const PanelActions& actions) {
  // The same blank test as in send_state, so a model name of white space alone both shows the
  // placeholder and keeps an idle send button inert.
  const bool blank = trim_white_space(model).empty();
  // The width stays between 92 and 168 px. The name may shrink to nothing and is clipped on one
  // line, while the arrow keeps its size, so a long name cannot push it out.
  return div()
      .flex_row()
      .items_center()
      .gap(rems(0.5f))
      .h(px(28))
      .min_w(px(92))
      .max_w(px(168))
      .p_x(rems(0.5f))
      .rounded(8)
      .border()
      .border_color(c.divider)
      .bg(c.surface_raised)
      .text_size(px(11))
      .text_color(c.text_muted)
      .cursor_pointer()
      .hover([&](ui::HoverStyle& h) {
        h.background = c.border;
        h.border_color = c.divider_strong;
        h.text_color = c.text_primary;
      })
      .on_mouse_down(ui::MouseButton::Left, on_press(actions.open_model_picker))
      .child(div().flex_1().min_w(px(0)).overflow_hidden().no_wrap().child(
          ui::text(blank ? std::string(panel_text(PanelText::ChooserNoModel, russian))
                         : visible_name(model))))
      .child(div().flex_shrink_0().text_color(c.text_faint).child("\u25BE"));
}

}  // namespace

// Busy is tested first, so a run can still be stopped after the workspace is closed or the model
// cleared.
SendState send_state(bool busy, bool workspace_open, std::string_view model) {
  if (busy) return SendState::Busy;
  if (workspace_open && !trim_white_space(model).empty()) return SendState::Ready;
  return SendState::Inert;
}

std::string working_dots(std::optional<std::chrono::milliseconds> elapsed) {
  // No elapsed time counts as zero and gives one dot. A negative time is raised to zero because
  // the remainder would keep its sign: -700 ms would give a length of -1, a huge value once cast.
  // For example, 1000 ms gives 1 + 2 % 4 = 3 dots, and 1400 ms is back at one.
  const std::int64_t ms = elapsed ? std::max<std::int64_t>(0, elapsed->count()) : 0;
  return std::string(static_cast<std::size_t>(1 + (ms / kDotStepMs) % 4), '.');
}

// The input element is moved into the layout, so the caller hands over a new one for each call.
// The send button follows data.state and the progress lines follow data.working; neither is
// derived from the other here, so the caller keeps them in agreement.
ui::Div composer(ui::AnyElement input, const ComposerData& data, const PanelColors& c, bool russian,
                 const PanelActions& actions) {
  // Without a run this empty box still takes the place between the input and the controls.
  ui::AnyElement working = div();
  if (data.working) {
    // The second line's 14 px indent equals the 6 px dot plus the 0.5 rem gap at a 16 px root
    // size, which aligns it with the label; changing the dot or the gap needs the indent changed
    // too.
    working = div()
                  .flex_col()
                  .p_t(rems(0.5f))
                  .gap(rems(0.25f))
                  .min_w(px(0))
                  .child(div()
                             .flex_row()
                             .items_center()
                             .gap(rems(0.5f))
                             .min_w(px(0))
                             .child(div().size(px(6)).flex_shrink_0().rounded(3).bg(c.warning))
                             .child(div()
                                        .text_size(px(11))
                                        .font_weight(600)
                                        .text_color(c.text_primary)
                                        .child(ui::text(data.working->label))))
                  .child(div()
                             .text_size(px(11))
                             .text_color(c.text_muted)
                             .p_l(px(14))
                             .child(ui::text(data.working->stats)));
  }
  return div()
      .flex_col()
      .flex_none()
      .min_w(px(0))
      .p_x(rems(0.75f))
      .p_y(rems(0.5f))
      .border_t()
      .border_color(c.divider)
      .bg(c.surface)
      .child(div()
                 .flex_col()
                 .min_h(px(80))
                 .border()
                 .border_color(c.divider)
                 .rounded(12)
                 .bg(c.surface_raised)
                 .p(rems(0.5f))
                 .child(std::move(input)))
      .child(std::move(working))
      .child(div()
                 .flex_row()
                 .items_center()
                 .gap(rems(0.5f))
                 .w_full()
                 .min_w(px(0))
                 .p_t(rems(0.5f))
                 .child(div()
                            .flex_row()
                            .flex_none()
                            .gap(rems(0.25f))
                            .child(glyph_box("@", c))
                            .child(glyph_box("#", c)))
                 .child(div().flex_1())
                 .child(div()
                            .flex_row()
                            .flex_none()
                            .items_center()
                            .gap(rems(0.5f))
                            .child(model_chooser(data.model, c, russian, actions))
                            .child(send_button(data.state, c, actions))));
}

}  // namespace vy::app
