// Layout and paint of the code input's rows.

#include "app/components/code_input/code_text_element.h"

#include <algorithm>
#include <cmath>

#include "app/components/text_editing/selection_geometry.h"

namespace vy::app {
namespace {

// The rows [first, end) of `count` rows of `line_height` from `top` that meet the clip.
std::pair<std::size_t, std::size_t> rows_in_clip(const ui::Bounds& clip, float top,
                                                 float line_height, std::size_t count) {
  if (clip.empty() || line_height <= 0) return {0, 0};
  const float first = std::floor((clip.top() - top) / line_height);
  const float end = std::ceil((clip.bottom() - top) / line_height);
  const auto clamp = [count](float row) {
    if (!(row > 0)) return std::size_t{0};
    return std::min(static_cast<std::size_t>(row), count);
  };
  return {clamp(first), clamp(end)};
}

RowStyle row_style(ui::Window& window) {
  const ui::TextStyle& text_style = window.text_style();
  return RowStyle{ui::Font{text_style.family, text_style.weight, text_style.italic},
                  text_style.font_px(window.rem_size()), text_style.color};
}

ui::QuadPrim filled(const ui::Bounds& bounds, ui::Rgba color) {
  ui::QuadPrim quad;
  quad.bounds = bounds;
  quad.background = color;
  return quad;
}

}  // namespace

void CodeTextElement::request_layout(ui::Window& window, ui::App& app) {
  // The placeholder never adds height: an empty input is one line high.
  const std::size_t lines = input_.read(app).model().line_starts().size();
  float width = 0;
  input_.update(app, [&](CodeInput& input, ui::Context<CodeInput>&) {
    input.painted_.rows.set_style(row_style(window));
    width = input.content_width(app.text_system());
  });
  // As wide as the widest line and the caret after it, never narrower than the parent.
  style.layout.width = ui::px(std::ceil(width) + kCaretWidth);
  style.layout.min_width = ui::pct(100);
  style.layout.height = ui::px(window.line_height() * static_cast<float>(lines));
}

void CodeTextElement::paint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) {
  input_.update(app, [&](CodeInput& input, ui::Context<CodeInput>&) {
    const TextEditingModel& model = input.model_;
    CodeInput::PaintRecord& painted = input.painted_;
    const ui::TextStyle& text_style = window.text_style();
    painted.rows.set_style(row_style(window));
    painted.text_system = &app.text_system();
    input.shaping_ = &app.text_system();
    painted.bounds = bounds;
    painted.shown_left = window.clip().left() - bounds.left();
    painted.shown_right = window.clip().right() - bounds.left();

    const bool focused = input.focus_.is_focused(window);
    if (focused) {
      window.handle_input(
          input.focus_, std::make_shared<ui::EntityInputHandler<CodeInput>>(input_, window, bounds),
          bounds);
    }

    const float line_height = window.line_height();
    const PaintedLines rows = input.painted_lines();
    const auto [first, end] = rows_in_clip(window.clip(), bounds.top(), line_height, rows.count);
    const RowPlacement placement{bounds.origin, line_height};
    const ByteRange selection = model.selected_range();
    // Only a selection asks for the text in one piece (for its rows' ends).
    if (!selection.empty()) {
      for (const ui::Bounds& rect :
           code_selection_rects(rows, input.displayed_text(), selection, placement, first, end)) {
        window.paint_quad(filled(rect, kSelectionColor));
      }
    }
    float widest = 0;
    // The caret's part of a long row, drawn from where its text is drawn.
    std::optional<ui::Bounds> long_row_caret;
    const std::size_t caret_row = row_of_offset(rows.line_starts, selection.end);
    for (std::size_t row = first; row < end; ++row) {
      const float top = bounds.top() + static_cast<float>(row) * line_height;
      // A long row: only its part in view, drawn where it lies (never from the row's left edge,
      // which may be millions of pixels away).
      if (std::optional<LongRowPart> part =
              input.long_row_part(row, painted.shown_left, painted.shown_right)) {
        widest = std::max(widest, part->x + part->line->width());
        const float left = bounds.left() + part->x;
        window.paint_line(part->line, {left, top}, line_height);
        const std::size_t caret = selection.end - rows.line_start(row);
        if (row == caret_row && caret >= part->start && caret <= part->end) {
          long_row_caret = ui::Bounds{{left + part->line->x_for_index(caret - part->start), top},
                                      {kCaretWidth, line_height}};
        }
        continue;
      }
      const auto& line = painted.rows.shape_painted(app.text_system(), row,
                                                    input.displayed_row(row, input.row_scratch_));
      widest = std::max(widest, line->width());
      window.paint_line(line, {bounds.left(), top}, line_height);
    }
    // A row wider than the line with the most characters (wide characters): the input grows to it
    // in the next frame.
    if (input.widest_.revision == input.displayed_revision() &&
        widest > input.widest_.painted_width) {
      const bool grows = widest + kCaretWidth > bounds.size.width;
      input.widest_.painted_width = widest;
      if (grows) app.notify(input_.id());
    }
    if (focused && selection.empty()) {
      if (long_row_caret) {
        window.paint_quad(filled(*long_row_caret, text_style.color));
      } else if (caret_row >= first && caret_row < end) {
        if (auto caret = code_caret_rect(rows, selection, placement)) {
          window.paint_quad(filled(*caret, text_style.color));
        }
      }
    }
    painted.rows.sweep();
  });
}

}  // namespace vy::app
