// A headless window around one input, for the code input's and the text input's tests: the input
// at the top of a padded white column with black text and an empty area below it (where a drag
// ends outside the input), and a recording of the input's events.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/platform/qt/test_window.h"
#include "ui/ui.h"

namespace vy::app::testing {

struct InputRoot {
  ui::AnyView input;
  std::optional<float> input_width;  // the input's container width; the window's otherwise
  std::string family = "DejaVu Sans";
  std::function<void(ui::Div&)> decorate;  // extra listeners on the root

  ui::AnyElement render(ui::Window&, ui::Context<InputRoot>&) {
    ui::Div holder = ui::div().id("holder").flex_col().when(
        input_width.has_value(), [this](ui::Div& d) { d.w(ui::px(*input_width)); });
    ui::Div root = ui::div()
                       .id("root")
                       .size_full()
                       .flex_col()
                       .p(ui::px(10))
                       .bg(ui::white())
                       .text_color(ui::black())
                       .font_family(family)
                       .child(std::move(holder).child(ui::AnyElement(ui::ViewElement(input))))
                       .child(ui::div().id("below").flex_1());
    if (decorate) decorate(root);
    return root;
  }
};

// Colours within a small distance on every channel (antialiased edges aside).
inline bool close_to(ui::Rgba a, ui::Rgba b, float tolerance = 0.03f) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// A translucent colour painted over white.
inline ui::Rgba over_white(ui::Rgba c) {
  return {c.r * c.a + (1 - c.a), c.g * c.a + (1 - c.a), c.b * c.a + (1 - c.a), 1};
}

// The filled quads of the last frame that are `width` wide (the caret is 2 px).
inline std::vector<ui::Bounds> quads_of_width(const ui::Window& window, float width) {
  std::vector<ui::Bounds> out;
  for (const ui::Primitive& p : window.scene().primitives) {
    if (const auto* quad = std::get_if<ui::QuadPrim>(&p)) {
      if (quad->bounds.size.width == width && quad->background) out.push_back(quad->bounds);
    }
  }
  return out;
}

// Qt's key codes for native_key.
inline constexpr int kQtKeyTab = 0x01000001;
inline constexpr int kQtKeyBacktab = 0x01000002;

}  // namespace vy::app::testing
