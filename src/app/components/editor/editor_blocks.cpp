/*
 * Builds the small elements the editor is drawn from, taking their colours from the palette by
 * variant. A button is first built in its resting look, and only an enabled one then gets a hover
 * look and listeners. Those listeners reach the view through a weak handle: a press runs the given
 * action and requests a redraw, while pointer moves show the icon button's hint and leaving the
 * button hides it.
 */
#include "app/components/editor/editor_blocks.h"

#include <utility>

#include "app/components/editor/editor_view.h"

namespace vy::app {

using namespace ui;

namespace {

struct IconHover {
  std::uint32_t background;
  std::uint32_t border;
  std::uint32_t foreground;
};

// Has the same cases as icon_button_colours: a variant added to only one of the two would rest in
// its own colours and hover in the danger ones, or the reverse.
IconHover icon_hover(const ThemePalette& p, std::uint8_t variant) {
  switch (variant) {
    case kIconNeutral:
      return {p.bg_selected, p.border_strong, p.text};
    case kIconPrimary:
      return {p.accent, p.accent_strong, p.bg};
    default:
      return {p.danger, p.danger, p.bg};
  }
}

// A left press runs the handler on the view, then redraws it.
Listener<MouseDownEvent> press_runs(WeakEntity<EditorView> view, EditorAction handler) {
  // The redraw is requested after the handler and in the same update, so an action that only
  // changes the view's fields needs no notify of its own.
  return [view = std::move(view), handler = std::move(handler)](const MouseDownEvent&, Window&,
                                                                App& app) {
    view.update(app, [&](EditorView& v, Context<EditorView>& cx) {
      handler(v, cx);
      cx.notify();
    });
  };
}

}  // namespace

// Entering is ignored here, since the hint is put up by the button's mouse-move listener, which
// knows the pointer's position.
Listener<bool> hint_ends_on_leave(WeakEntity<EditorView> view) {
  return [view = std::move(view)](const bool& hovered, Window&, App& app) {
    if (hovered) return;
    view.update(app, [](EditorView& v, Context<EditorView>& cx) { v.hide_hover_hint(cx); });
  };
}

// Disabled is tested before the variant, so a disabled primary or danger button looks just like a
// disabled neutral one.
IconButtonColours icon_button_colours(const ThemePalette& p, std::uint8_t variant, bool disabled) {
  if (disabled) return {p.border, p.bg_raised, p.text_muted};
  switch (variant) {
    case kIconNeutral:
      return {p.border, p.bg_raised, p.text_secondary};
    case kIconPrimary:
      return {p.accent, p.accent_soft, p.accent};
    default:
      return {p.danger, p.danger_soft, p.danger};
  }
}

AnyElement editor_icon_button(const ThemePalette& p, std::string icon, std::string hint,
                              std::uint8_t variant, bool disabled, float size, float icon_size,
                              EditorAction handler, Context<EditorView>& cx) {
  const IconButtonColours colours = icon_button_colours(p, variant, disabled);
  // The id takes a copy of the hint here; the string itself is moved into the mouse-move listener
  // further down, so the id has to be built first.
  Div button = div()
                   .id("editor-button:" + hint)
                   .w(px(size))
                   .h(px(size))
                   .flex_shrink_0()
                   .rounded(6)
                   .border(1)
                   .border_color(rgb(colours.border))
                   .bg(rgb(colours.background))
                   .text_color(rgb(colours.foreground))
                   .flex()
                   .items_center()
                   .justify_center()
                   .child(svg(std::move(icon)).size(px(icon_size)));
  if (!disabled) {
    // The hover colours are copied into the style while the button is built, so no reference to
    // the palette stays behind in the element.
    const IconHover hover = icon_hover(p, variant);
    auto weak = cx.weak_entity();
    std::move(button)
        .cursor_pointer()
        .hover([&](HoverStyle& h) {
          h.background = rgb(hover.background);
          h.border_color = rgb(hover.border);
          h.text_color = rgb(hover.foreground);
        })
        .on_mouse_move(
            [weak, hint = std::move(hint)](const MouseMoveEvent& e, Window& w, App& app) {
              // Stops here: the hiding listeners of the strips around never undo the hint.
              w.stop_propagation();
              weak.update(app, [&](EditorView& v, Context<EditorView>& vcx) {
                v.show_hover_hint(hint, e.position.x, e.position.y, vcx);
              });
            })
        .on_hover(hint_ends_on_leave(weak))
        .on_mouse_down(MouseButton::Left, press_runs(weak, std::move(handler)));
  }
  return div().child(div().relative().flex().flex_row().items_center().child(std::move(button)));
}

AnyElement editor_text_button(const ThemePalette& p, std::string label, std::uint8_t variant,
                              bool disabled, EditorAction handler, Context<EditorView>& cx) {
  struct Colours {
    std::uint32_t border, background, text, hover_background;
  };
  // Whatever is neither primary nor secondary gets the warning colours, whose hover background is
  // the danger colour.
  const Colours c = variant == kTextPrimary ? Colours{p.accent, p.accent, p.bg, p.accent_strong}
                    : variant == kTextSecondary
                        ? Colours{p.border_strong, p.bg_highlight, p.text, p.bg_selected}
                        : Colours{p.warning, p.warning, p.bg, p.danger};
  // The label is read for the id before the last call moves it into the text child, so the order
  // of these calls matters. A disabled button loses the variant's background and text colour but
  // keeps its border colour.
  Div button = div()
                   .id("editor-text-button:" + label)
                   .h(px(32))
                   .p_x(rems(0.75))
                   .rounded(6)
                   .border(1)
                   .border_color(rgb(c.border))
                   .bg(rgb(disabled ? p.bg_raised : c.background))
                   .text_color(rgb(disabled ? p.text_muted : c.text))
                   .flex()
                   .items_center()
                   .justify_center()
                   .child(text(std::move(label)));
  if (disabled) return button;
  const std::uint32_t hover_background = c.hover_background;
  const std::uint32_t hover_text = c.text;
  // The hover text colour equals the resting one and is set again beside the background; the
  // border is left as it was.
  return std::move(button)
      .cursor_pointer()
      .hover([&](HoverStyle& h) {
        h.background = rgb(hover_background);
        h.text_color = rgb(hover_text);
      })
      .on_mouse_down(MouseButton::Left, press_runs(cx.weak_entity(), std::move(handler)));
}

// The accent flag changes only the card's background and the title's colour; the body is put in as
// it comes.
AnyElement editor_section_card(const ThemePalette& p, std::string title, AnyElement body,
                               bool accent) {
  return div()
      .flex()
      .flex_col()
      .border_b(1)
      .border_color(rgb(p.border))
      .bg(rgb(accent ? p.bg_raised : p.bg_surface))
      .child(div()
                 .p_y(rems(0.375))
                 .p_x(rems(0.75))
                 .text_size(px(11))
                 .font_weight(600)
                 .text_color(rgb(accent ? p.accent : p.text_secondary))
                 .child(text(std::move(title))))
      .child(std::move(body));
}

// The radius is far larger than half the pill's height, which makes its ends fully round.
AnyElement editor_pill(const ThemePalette& p, std::string label) {
  return div()
      .p_y(rems(0.375))
      .p_x(rems(0.75))
      .rounded(9999)
      .border(1)
      .border_color(rgb(p.border))
      .bg(rgb(p.bg_raised))
      .text_size(px(11))
      .text_color(rgb(p.text_secondary))
      .child(text(std::move(label)));
}

std::string editor_file_name(std::string_view path) {
  // "src/a.cpp" gives "a.cpp" and "a.cpp" stays whole. For "src/" the cut is at 3 and substr(4)
  // starts right at the end, which is allowed and gives "".
  const std::size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace vy::app
