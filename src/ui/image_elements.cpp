/*
 * Copies each element's layout style to its node at build, then adds a primitive over the node's
 * final bounds to the scene at paint. An asset that does not load paints nothing, though its box
 * still takes part in layout.
 */
#include "ui/image_elements.h"

#include "ui/window.h"

namespace vy::ui {

void SvgElement::build(Window& window) {
  window.push_text_style(style_.text);
  color_ = window.text_style().color;
  window.pop_text_style();
  node_.style = style_.layout;
}

void SvgElement::paint(Window& window) {
  auto bytes = window.app().load_asset(path_);
  if (!bytes) return;
  Rgba color = style_.text.color ? *style_.text.color : window.text_style().color;
  window.scene_mut().add(SvgPrim{node_.bounds, bytes, path_, window.fade(color)});
}

void ImgElement::build(Window&) {
  node_.style = style_.layout;
}

void ImgElement::paint(Window& window) {
  auto bytes = window.app().load_asset(path_);
  if (!bytes) return;
  window.scene_mut().add(
      ImagePrim{node_.bounds, bytes, path_, style_.radii, window.current_opacity()});
}

}  // namespace vy::ui
