/*
 * Builds a fixed-height button whose left press hands its prompt and request kind to the given
 * callback, both captured by value so that the handler needs nothing of the caller's.
 */
#include "app/components/chat/panel/chat_preset_button.h"

#include "ui/text_element.h"

namespace vy::app {

ui::Div chat_preset_button(const ThemePalette& palette, std::string_view label, std::string prompt,
                           ArchitectRequestKind kind, PresetSend send) {
  using ui::px;
  using ui::rgb;
  return ui::div()
      .h(px(34))
      .p_x(ui::rems(0.75f))
      .rounded(8)
      .border()
      .border_color(rgb(palette.border))
      .bg(rgb(palette.bg_surface))
      .text_color(rgb(palette.text))
      .cursor_pointer()
      .hover([&](ui::HoverStyle& h) { h.background = rgb(palette.bg_raised); })
      .flex_row()
      .items_center()
      .justify_center()
      .child(ui::text(std::string(label)))
      .on_mouse_down(ui::MouseButton::Left,
                     [prompt = std::move(prompt), kind, send = std::move(send)](
                         const ui::MouseDownEvent&, ui::Window&, ui::App&) {
                       // Calling an empty std::function throws, so a button without a callback
                       // ignores the press. The stored prompt is copied, which lets the button be
                       // pressed again.
                       if (send) send(prompt, kind);
                     });
}

}  // namespace vy::app
