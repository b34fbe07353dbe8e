#pragma once
// The code input's text element: as tall as the input's lines, as wide as its parent. Each paint
// shapes (or finds in the input's row cache) and paints only the rows inside the clip, with the
// selection over them and, while the input has the focus, the caret; it registers the input as
// the window's text-input handler when focused and leaves the input what hit-testing needs.

#include "app/components/code_input/code_input.h"
#include "ui/ui.h"

namespace vy::app {

class CodeTextElement : public ui::CustomElement {
 public:
  explicit CodeTextElement(ui::Entity<CodeInput> input) : input_(std::move(input)) {}

 protected:
  void request_layout(ui::Window& window, ui::App& app) override;
  void paint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) override;

 private:
  ui::Entity<CodeInput> input_;
};

}  // namespace vy::app
