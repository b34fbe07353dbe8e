// Wrapping and paint of the text input's display lines.

#include "app/components/text_input/text_input_element.h"

#include <algorithm>

#include "app/components/text_editing/selection_geometry.h"
#include "app/components/text_editing/single_line_text.h"
#include "app/components/text_editing/text_wrap.h"
#include "app/components/text_input/shaped_wrap_measure.h"

namespace vy::app {
namespace {

ui::QuadPrim filled(const ui::Bounds& bounds, ui::Rgba color) {
  ui::QuadPrim quad;
  quad.bounds = bounds;
  quad.background = color;
  return quad;
}

}  // namespace

void TextInputElement::request_layout(ui::Window& window, ui::App&) {
  // One display line is reserved however many the text wraps onto.
  style.layout.width = ui::pct(100);
  style.layout.height = ui::px(window.line_height());
}

void TextInputElement::paint(const ui::Bounds& bounds, ui::Window& window, ui::App& app) {
  input_.update(app, [&](TextInput& input, ui::Context<TextInput>&) {
    const TextEditingModel& model = input.model_;
    TextInput::PaintRecord& painted = input.painted_;
    const ui::TextStyle& text_style = window.text_style();
    const RowStyle style{ui::Font{text_style.family, text_style.weight, text_style.italic},
                         text_style.font_px(window.rem_size()), text_style.color};
    std::string masked;
    if (input.shows_mask()) masked = masked_display_text(model.content());
    const std::string& displayed = input.shows_mask() ? masked : model.displayed_text();
    if (displayed != painted.displayed || bounds.size.width != painted.width ||
        !(style == painted.style)) {
      painted.displayed = displayed;
      painted.width = bounds.size.width;
      painted.style = style;
      ui::TextSystem& text_system = app.text_system();
      ShapedWrapMeasure measure(text_system, painted.displayed, style);
      painted.line_starts = wrap_line_starts(painted.displayed, bounds.size.width, measure);
      painted.lines.clear();
      for (std::size_t i = 0; i < painted.line_starts.size(); ++i) {
        const std::size_t start = painted.line_starts[i];
        const std::size_t end = i + 1 < painted.line_starts.size() ? painted.line_starts[i + 1]
                                                                   : painted.displayed.size();
        painted.lines.push_back(shape_row(
            text_system, std::string_view(painted.displayed).substr(start, end - start), style));
      }
      painted.widest = 0;
      for (const auto& line : painted.lines)
        painted.widest = std::max(painted.widest, line->width());
    }
    painted.bounds = bounds;
    painted_text_ = &painted.displayed;
    painted_lines_ = static_cast<int>(painted.lines.size());

    const bool focused = input.focus_.is_focused(window);
    if (focused) {
      ui::InputHints hints;
      if (input.masked_) hints = {.hidden = true, .sensitive = true, .no_prediction = true};
      window.handle_input(
          input.focus_,
          std::make_shared<ui::EntityInputHandler<TextInput>>(input_, window, bounds, hints),
          bounds);
    }

    const float line_height = window.line_height();
    const PaintedLines rows = input.painted_lines();
    const RowPlacement placement{bounds.origin, line_height};
    const ByteRange selection{input.to_display(model.selected_range().start),
                              input.to_display(model.selected_range().end)};
    for (const ui::Bounds& rect :
         text_selection_rects(rows, painted.displayed.size(), selection, placement)) {
      window.paint_quad(filled(rect, kSelectionColor));
    }
    const ui::Bounds clip = window.clip();
    for (std::size_t i = 0; i < painted.lines.size(); ++i) {
      const float top = bounds.top() + static_cast<float>(i) * line_height;
      if (top >= clip.bottom() || top + line_height <= clip.top()) continue;
      window.paint_line(painted.lines[i], {bounds.left(), top}, line_height);
    }
    painted_box_ = ui::Bounds{
        bounds.origin, {painted.widest, static_cast<float>(painted.lines.size()) * line_height}};
    if (focused) {
      if (auto caret = text_caret_rect(rows, selection, placement)) {
        window.paint_quad(filled(*caret, text_style.color));
      }
    }
  });
}

}  // namespace vy::app
