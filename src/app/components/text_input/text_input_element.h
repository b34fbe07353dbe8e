#pragma once
// The text input's text element: one line tall and as wide as its parent. Each paint wraps the
// displayed text at the element's width (kept while the text, width and style are unchanged),
// paints the selection, the display lines (those after the first below the box) and, while the
// input has the focus, the caret, registers the input as the window's text-input handler when
// focused (hidden and sensitive while masked) and leaves the input what hit-testing needs.

#include <string>

#include "app/components/text_input/text_input.h"
#include "ui/painted_text.h"
#include "ui/ui.h"

namespace vy::app {

class TextInputElement : public ui::CustomElement, public ui::PaintedText {
 public:
  explicit TextInputElement(ui::Entity<TextInput> input) : input_(std::move(input)) {}
  // The displayed text of the last paint and the box its lines covered (the layout dump's). The
  // text is the input's own paint record: the element's strong handle keeps the input alive, and
  // only a paint changes the record.
  const std::string& painted_text() const override {
    static const std::string kNone;
    return painted_text_ ? *painted_text_ : kNone;
  }
  ui::Bounds painted_box() const override { return painted_box_; }
  int painted_lines() const override { return painted_lines_; }

 protected:
  void request_layout(ui::Window& window, ui::App& app) override;
  void paint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) override;

 private:
  ui::Entity<TextInput> input_;
  const std::string* painted_text_ = nullptr;
  ui::Bounds painted_box_;
  int painted_lines_ = 0;
};

}  // namespace vy::app
