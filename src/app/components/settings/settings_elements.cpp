/*
 * Turns palette colours and texts into the panel's common elements, and binds mouse presses to
 * SettingsView methods. The builders keep no state: selection and colours are passed in on each
 * drawing, and texts are copied into the elements, so the string views need to last only for the
 * call.
 */
#include "app/components/settings/settings_elements.h"

namespace vy::app {

using namespace ui;

Listener<MouseDownEvent> settings_press(
    Context<SettingsView>& cx, std::function<void(SettingsView&, Context<SettingsView>&)> action) {
  // The action is moved into the listener, which owns it from then on. The inner cx is the context
  // of the press and hides the outer one, which belongs to the drawing and must not be kept.
  return cx.listener<MouseDownEvent>(
      [action = std::move(action)](SettingsView& view, const MouseDownEvent&, Window&,
                                   Context<SettingsView>& cx) { action(view, cx); });
}

AnyElement settings_section(const ThemePalette& p, std::string_view tag, std::string title,
                            std::string description, AnyElement content) {
  return div()
      .flex_col()
      .bg(rgb(p.bg_surface))
      .border(1)
      .border_color(rgb(p.border))
      .rounded(8)
      .p(rems(1))
      .child(div().text_size(px(10)).text_color(rgb(p.text_muted)).child(std::string(tag)))
      .child(div()
                 .p_t(rems(0.25f))
                 .text_size(px(13))
                 .font_weight(600)
                 .text_color(rgb(p.text))
                 .child(std::move(title)))
      .child(div()
                 .p_t(rems(0.25f))
                 .text_size(px(11))
                 .text_color(rgb(p.text_secondary))
                 .child(std::move(description)))
      .child(div().flex_col().p_t(rems(0.75f)).child(std::move(content)));
}

// Selected colours win over hover colours, so the current tab looks the same under the pointer.
AnyElement settings_option_button(const ThemePalette& p, Context<SettingsView>& cx,
                                  std::string_view label, SettingsTab tab, bool selected) {
  return div()
      .p_x(rems(0.75f))
      .p_y(rems(0.25f))
      .border(1)
      .rounded(8)
      .font_weight(500)
      .cursor_pointer()
      .bg(rgb(selected ? p.accent_soft : p.bg_raised))
      .border_color(rgb(selected ? p.accent : p.border))
      .text_color(rgb(selected ? p.accent : p.text_secondary))
      .hover([&](HoverStyle& h) {
        h.background = rgb(selected ? p.accent_soft : p.bg_selected);
        h.border_color = rgb(selected ? p.accent : p.border_strong);
      })
      .on_mouse_down(
          MouseButton::Left,
          settings_press(cx, [tab](SettingsView& view,
                                   Context<SettingsView>& cx) { view.select_tab(tab, cx); }))
      .child(std::string(label));
}

// Filled with p.bg, whereas settings_section uses p.bg_surface, so a notice inside a card stands
// out from it.
AnyElement settings_notice(const ThemePalette& p, std::string_view text) {
  return div()
      .rounded(8)
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg))
      .p(rems(1))
      .text_color(rgb(p.text_secondary))
      .child(std::string(text));
}

}  // namespace vy::app
