/*
 * Runs a custom element's own hooks inside its text style, which build resolves once and the later
 * phases reuse.
 */
#include "ui/element.h"
#include "ui/window.h"

namespace vy::ui {

void CustomElement::build(Window& window) {
  window.push_text_style(style.text);
  text_style_ = window.text_style();
  request_layout(window, window.app());
  node_.style = style.layout;
  window.pop_text_style();
}

void CustomElement::prepaint(Window& window) {
  window.push_text_style(text_style_);
  prepaint(node_.bounds, window, window.app());
  window.pop_text_style();
}

void CustomElement::paint(Window& window) {
  TextStyle ts = text_style_;
  // Without a colour of its own, the element takes the one current at paint, which may differ from
  // build's.
  if (!style.text.color) ts.color = window.text_style().color;
  window.push_text_style(ts);
  paint(node_.bounds, window, window.app());
  window.pop_text_style();
}

}  // namespace vy::ui
