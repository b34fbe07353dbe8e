#pragma once
// What a headless window painted as text inside an area: the text runs whose line box starts in
// it, in painting order (a text cut to its box ends in "…"), and the right edge of the last.

#include <algorithm>
#include <string>
#include <variant>

#include "ui/platform/qt/test_window.h"

namespace vy::test {

struct PaintedText {
  std::string text;
  float right = 0;
};

inline PaintedText painted_text(ui::TestWindow& window, const ui::Bounds& area) {
  window.draw_if_needed();
  PaintedText out;
  for (const ui::Primitive& p : window.window().scene().primitives) {
    const auto* run = std::get_if<ui::TextPrim>(&p);
    if (run == nullptr || !area.contains({run->origin.x + 0.5f, run->origin.y + 0.5f})) continue;
    const std::string& line = run->line->text();
    const std::size_t end = std::min(run->end, line.size());
    out.text += line.substr(run->start, end - run->start);
    out.right = std::max(out.right, run->origin.x + run->line->x_for_index(end) -
                                        run->line->x_for_index(run->start));
  }
  return out;
}

}  // namespace vy::test
