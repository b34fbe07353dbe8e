/*
 * Builds the small pieces the panel is assembled from: rows, bars, icon buttons and the press
 * listener that ties them to the view. A button takes a ready listener, usually made by
 * view_press, and attaches it only when enabled, so callers can pass the action whatever the
 * button's state.
 */
#include "app/components/execution/panel_elements.h"

#include <utility>

#include "app/components/execution/execution_view.h"

namespace vy::app {

using namespace ui;

Listener<MouseDownEvent> view_press(WeakEntity<ExecutionView> view,
                                    std::function<void(ExecutionView&)> action) {
  return [view = std::move(view), action = std::move(action)](const MouseDownEvent&, Window&,
                                                              App& app) {
    // The listener holds the view weakly, so an element that outlives it doesn't keep it alive.
    // The action runs before notify, so the redraw shows what it changed.
    view.update(app, [&](ExecutionView& v, Context<ExecutionView>& cx) {
      action(v);
      cx.notify();
    });
  };
}

Div centred_row(float gap_rem) {
  return div().flex().flex_row().items_center().gap(rems(gap_rem));
}

Div panel_bar(const ThemePalette& p, std::string id, float padding_y_rem) {
  return centred_row(0.5)
      .id(std::move(id))
      .p_y(rems(padding_y_rem))
      .p_x(rems(0.5))
      .border_b(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_panel));
}

AnyElement tool_icon_button(const ThemePalette& p, IconButton b) {
  // A disabled button keeps a border in its own background colour, so it takes the same room and
  // nothing shifts when it is enabled.
  Div box = div()
                .id(std::move(b.id))
                .w(px(b.size))
                .h(px(b.size))
                .flex_shrink_0()
                .rounded(6)
                .border(1)
                .border_color(rgb(b.enabled ? p.border_strong : p.bg_surface))
                .bg(rgb(p.bg_surface))
                .flex()
                .items_center()
                .justify_center()
                .text_color(rgb(b.icon_colour))
                .child(svg(std::move(b.icon)).size(px(b.icon_size)));
  // Returning here leaves out the pointer cursor, the hover colours and the listener together.
  if (!b.enabled) return box;
  const IconButtonHover hover = b.hover;
  return std::move(box)
      .cursor_pointer()
      .hover([&](HoverStyle& h) {
        h.background = rgb(hover.background);
        h.border_color = rgb(hover.border);
        h.text_color = rgb(hover.icon);
      })
      .on_mouse_down(MouseButton::Left, std::move(b.action));
}

}  // namespace vy::app
