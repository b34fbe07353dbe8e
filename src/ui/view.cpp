#include "ui/view.h"

#include "ui/window.h"

namespace vy::ui {

void ViewElement::build(Window& window) {
  child_ = view_.render(window, window.app());
  if (child_) child_->build(window);
}

LayoutNode& ViewElement::node() {
  return child_ ? child_->node() : empty_;
}

void ViewElement::prepaint(Window& window) {
  if (child_) child_->prepaint(window);
}

void ViewElement::paint(Window& window) {
  if (child_) child_->paint(window);
}

}  // namespace vy::ui
