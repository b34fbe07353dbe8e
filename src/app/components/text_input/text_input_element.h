#pragma once
// The text input's text element: one line tall and as wide as its parent. Each paint wraps the
// displayed text at the element's width (kept while the text, width and style are unchanged),
// paints the selection, the display lines (those after the first below the box) and, while the
// input has the focus, the caret, registers the input as the window's text-input handler when
// focused (hidden and sensitive while masked) and leaves the input what hit-testing needs.

#include "app/components/text_input/text_input.h"
#include "ui/ui.h"

namespace vy::app {

class TextInputElement : public ui::CustomElement {
 public:
  explicit TextInputElement(ui::Entity<TextInput> input) : input_(std::move(input)) {}

 protected:
  void request_layout(ui::Window& window, ui::App& app) override;
  void paint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) override;

 private:
  ui::Entity<TextInput> input_;
};

}  // namespace vy::app
