/*
 * Computes the smallest scroll that brings the caret into view, one axis at a time. The caret's
 * row gives the vertical span and its x, measured by the code input, the horizontal one; each goes
 * through the same one-axis function, and an offset is written only when that returns one.
 */
#include "app/components/editor/caret_view.h"

#include <algorithm>

#include "app/components/editor/editor_regions.h"
#include "app/components/editor/editor_view.h"
#include "app/components/text_editing/selection_geometry.h"

namespace vy::app {

using namespace ui;

namespace {

// Room kept between the caret and the code viewport's left or right edge while scrolling to it.
constexpr float kCaretMargin = 24;

}  // namespace

std::optional<float> offset_showing(float start, float end, float offset, float size,
                                    float margin) {
  if (size <= 0) return std::nullopt;
  // The margin only where the item and the margins fit in the viewport.
  const float room = std::min(margin, std::max(0.f, (size - (end - start)) / 2));
  // With start 100, end 121, offset 0, size 100 and margin 8, 129 lies past 100, so the result is
  // 29; asked again at 29, it returns nullopt.
  if (start - room < offset) return std::max(0.f, start - room);
  if (end + room > offset + size) return end + room - size;
  return std::nullopt;
}

CaretReveal reveal_caret(EditorView& view, std::uint32_t line, App& app) {
  const float rows_height = view.code_scroll.bounds().size.height;
  const float columns_width = view.code_hscroll.bounds().size.width;
  // Both axes are tested before either is touched, so NoViewport leaves no half-done scroll.
  if (rows_height <= 0 || columns_width <= 0) return CaretReveal::NoViewport;
  bool moved = false;
  const float top = kCodeTopPadding + kCodeRowHeight * static_cast<float>(line);
  Point rows = view.code_scroll.offset();
  if (auto y = offset_showing(top, top + kCodeRowHeight, rows.y, rows_height, kCodeTopPadding)) {
    rows.y = *y;
    view.code_scroll.set_offset(rows);
    moved = true;
  }
  float x = 0;
  view.code_input.update(
      app, [&](CodeInput& input, Context<CodeInput>&) { x = input.caret_x(app.text_system()); });
  const float left = kCodeTextInset + x;
  Point columns = view.code_hscroll.offset();
  if (auto to = offset_showing(left, left + kCaretWidth, columns.x, columns_width, kCaretMargin)) {
    columns.x = *to;
    view.code_hscroll.set_offset(columns);
    moved = true;
  }
  return moved ? CaretReveal::Scrolled : CaretReveal::InView;
}

}  // namespace vy::app
