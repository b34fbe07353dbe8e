/*
 * Builds the elements that the window's regions and dialogs share, with colours taken from the
 * palette passed in. The functions keep no state: a control's look follows its arguments, and its
 * handler moves into a listener that the context ties to the view. A press thus travels from the
 * element through the listener to the handler, and a redraw is requested afterwards. The modal
 * frame differs in that its backdrop names no dialog and leaves the choice of what to close to
 * dismiss_top_modal.
 */
#include "app/components/workspace/workspace_elements.h"

#include <algorithm>

#include "app/components/workspace/workspace_view.h"
#include "core/support/unicode.h"

namespace vy::app {

using namespace ui;

namespace {

// Runs the handler with the view on a left press, then redraws the view.
Listener<MouseDownEvent> press_handler(Context<WorkspaceView>& cx, ElementHandler handler) {
  return cx.listener<MouseDownEvent>([handler = std::move(handler)](WorkspaceView& view,
                                                                    const MouseDownEvent&, Window&,
                                                                    Context<WorkspaceView>& cx) {
    // The redraw request comes after the handler, so the next frame shows what it changed and a
    // handler need not ask for one itself.
    handler(view, cx);
    cx.notify();
  });
}

}  // namespace

Div workspace_button(const ThemePalette& palette, Context<WorkspaceView>& cx, std::string label,
                     bool primary, ButtonHandler handler) {
  // Built here and not through press_handler because a ButtonHandler also receives the window.
  auto listener = cx.listener<MouseDownEvent>(
      [handler = std::move(handler)](WorkspaceView& view, const MouseDownEvent&, Window& window,
                                     Context<WorkspaceView>& cx) {
        handler(view, window, cx);
        cx.notify();
      });
  return div()
      .h(px(40))
      .p_x(rems(1))
      .rounded(8)
      .border()
      .border_color(rgb(palette.border))
      .bg(rgb(primary ? palette.accent_soft : palette.bg_raised))
      .text_color(rgb(primary ? palette.accent : palette.text))
      .flex()
      .items_center()
      .justify_center()
      .flex_shrink_0()
      .cursor_pointer()
      .hover([&](HoverStyle& h) {
        // Under the pointer a primary button swaps its soft accent fill for the full accent, so
        // its text turns to the background colour to stay readable.
        h.background = rgb(primary ? palette.accent : palette.bg_selected);
        h.border_color = rgb(primary ? palette.accent_strong : palette.border_strong);
        h.text_color = rgb(primary ? palette.bg : palette.text);
      })
      .on_mouse_down(MouseButton::Left, std::move(listener))
      .child(text(std::move(label)));
}

Div activity_rail_button(const ThemePalette& palette, Context<WorkspaceView>& cx,
                         std::string icon_path, bool active, ElementHandler handler) {
  const std::uint32_t icon = active ? palette.accent : palette.text_secondary;
  return div()
      .size(px(36))
      .flex_shrink_0()
      .rounded(8)
      .border()
      .border_color(rgb(active ? palette.accent : palette.bg_rail))
      .bg(rgb(active ? palette.accent_soft : palette.bg_highlight))
      .text_color(rgb(icon))
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .hover([&](HoverStyle& h) {
        h.background = rgb(active ? palette.accent : palette.bg_selected);
        h.border_color = rgb(active ? palette.accent_strong : palette.border_strong);
        h.text_color = rgb(active ? palette.bg : palette.text);
      })
      .on_mouse_down(MouseButton::Left, press_handler(cx, std::move(handler)))
      // The icon takes the box's text colour, hover included: an active button under the pointer
      // shows it in the on-accent colour, not in the accent of its background.
      .child(svg(std::move(icon_path)).size(px(18)));
}

Div modal_header(const ThemePalette& palette, Context<WorkspaceView>& cx, std::string label,
                 ElementHandler handler) {
  std::string shown = modal_header_label(std::move(label));
  return div()
      .size(px(32))
      .flex_shrink_0()
      .rounded(8)
      .border()
      .border_color(rgb(palette.border_strong))
      .bg(rgb(palette.bg_highlight))
      .text_color(rgb(palette.danger))
      .text_size(px(14))
      .flex()
      .items_center()
      .justify_center()
      .cursor_pointer()
      .hover([&](HoverStyle& h) {
        h.background = rgb(palette.danger_soft);
        h.border_color = rgb(palette.danger);
        h.text_color = rgb(palette.danger);
      })
      .on_mouse_down(MouseButton::Left, press_handler(cx, std::move(handler)))
      .child(text(std::move(shown)));
}

std::string modal_header_label(std::string label) {
  // Trimming only decides whether the label is blank; the label itself comes back untrimmed. Two
  // spaces become "×", while " x " keeps its spaces.
  return trim_white_space(label).empty() ? std::string("×") : label;
}

float modal_min_width(float width) {
  // A width of 980 gives 803.6. Below about 683 the floor of 560 wins, and a width under 560 gets
  // a minimum larger than itself.
  return std::max(0.82f * width, 560.0f);
}

Div modal_frame(Context<WorkspaceView>& cx, const ThemePalette& palette, float width, float height,
                AnyElement body) {
  // Closes the top-most open layer, which is this dialog only while nothing is drawn over it.
  auto dismiss =
      cx.listener<MouseDownEvent>([](WorkspaceView& view, const MouseDownEvent&, Window&,
                                     Context<WorkspaceView>& cx) { view.dismiss_top_modal(cx); });
  // The card occludes what lies beneath it, so a press inside the dialog does not count as one on
  // the backdrop.
  Div card = div()
                 .id("modal-card")
                 .occlude()
                 .w(px(width))
                 .max_w(px(width))
                 .min_w(px(modal_min_width(width)))
                 .h(px(height))
                 .max_h(px(height))
                 .min_h(px(kModalMinHeight))
                 .flex_col()
                 .rounded(12)
                 .border()
                 .border_color(rgb(palette.border))
                 .bg(rgb(palette.bg))
                 .shadow({BoxShadow{rgba(0x00000040), {0, 25}, 50, -12}})
                 .overflow_hidden()
                 .child(div().flex_1().min_h(px(0)).flex_col().child(std::move(body)));
  // The backdrop comes first and the centring layer over it. That second layer covers the whole
  // window too but does not occlude, so presses beside the card still reach the backdrop.
  return div()
      .absolute()
      .top(px(0))
      .left(px(0))
      .size_full()
      .child(div()
                 .id("modal-backdrop")
                 .absolute()
                 .top(px(0))
                 .left(px(0))
                 .size_full()
                 .occlude()
                 .bg(rgba(kModalBackdrop))
                 .on_mouse_down(MouseButton::Left, std::move(dismiss)))
      .child(div()
                 .absolute()
                 .top(px(0))
                 .left(px(0))
                 .size_full()
                 .p(rems(0.75))
                 .flex()
                 .items_center()
                 .justify_center()
                 .child(std::move(card)));
}

std::vector<BoxShadow> large_drop_shadow() {
  // The alpha byte 0x1a is 26 of 255, about 10 %.
  return {BoxShadow{rgba(0x0000001a), {0, 10}, 15, -3}, BoxShadow{rgba(0x0000001a), {0, 4}, 6, -4}};
}

}  // namespace vy::app
