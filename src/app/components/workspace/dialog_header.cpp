// The header row, the scrolling body and the footer the window's dialogs share.
#include "app/components/workspace/workspace_elements.h"
#include "app/components/workspace/workspace_regions.h"
#include "app/components/workspace/workspace_view.h"

namespace vy::app {

using namespace ui;

// Three stacked lines on the left, and on the right modal_header with an empty title, used for its
// close control alone. The header does not shrink, so a tall body cannot squeeze it.
Div dialog_header(const ThemePalette& p, Context<WorkspaceView>& cx, std::string_view caption,
                  std::string_view title, std::string_view subtitle, float title_size,
                  ElementHandler close) {
  return div()
      .flex()
      .flex_shrink_0()
      .items_center()
      .justify_between()
      .p_t(px(20))
      .p_x(px(20))
      .p_b(px(12))
      .border_b()
      .border_color(rgb(p.border))
      .child(div()
                 .flex_col()
                 .child(div()
                            .text_size(px(10))
                            .text_color(rgb(p.text_muted))
                            .child(text(std::string(caption))))
                 .child(div()
                            .p_t(px(4))
                            .text_size(px(title_size))
                            .font_weight(600)
                            .text_color(rgb(p.text))
                            .child(text(std::string(title))))
                 .child(div()
                            .p_t(px(4))
                            .text_color(rgb(p.text_secondary))
                            .child(text(std::string(subtitle)))))
      .child(modal_header(p, cx, "", std::move(close)));
}

// Uses the view's one modal_scroll handle, so dialogs built this way share a scroll position. A
// dialog that needs its own passes a handle to the other overload.
Div dialog_body(std::string id, WorkspaceView& view) {
  return dialog_body(std::move(id), view.modal_scroll);
}

// The minimum height of 0 lets the body become smaller than its content; without it a long list
// would push the footer out of the frame instead of scrolling.
Div dialog_body(std::string id, const ScrollHandle& scroll) {
  return div()
      .id(std::move(id))
      .flex_1()
      .min_h(px(0))
      .overflow_y_scroll()
      .track_scroll(scroll)
      .flex_col()
      .p_y(px(16))
      .p_x(px(20));
}

// Returned without children: the caller adds the buttons, which line up on the right in the order
// they are added.
Div dialog_footer(const ThemePalette& p, std::string id) {
  return div()
      .id(std::move(id))
      .flex()
      .flex_shrink_0()
      .justify_end()
      .gap(px(8))
      .p_y(px(16))
      .p_x(px(20))
      .border_t()
      .border_color(rgb(p.border));
}

}  // namespace vy::app
