// Paint of the text input's display lines (kept in step with the text by wrapped_lines.h).

#include "app/components/text_input/text_input_element.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "app/components/text_editing/selection_geometry.h"
#include "app/components/text_editing/single_line_text.h"
#include "app/components/text_input/wrapped_lines.h"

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
    // The content itself is displayed (no placeholder, no mask): the edits made since the last
    // paint, when they are all known, say what changed without comparing the texts.
    const bool shows_content = !input.shows_mask() && !model.text().empty();
    if (shows_content && painted.edits && painted.edits_to == model.content_revision() &&
        bounds.size.width == painted.width && style == painted.style && !painted.lines.empty()) {
      wrap_edits(painted, *painted.edits, app.text_system());
    } else {
      std::string masked;
      if (input.shows_mask()) masked = masked_display_text(model.content());
      const std::string& displayed = input.shows_mask() ? masked : model.displayed_text();
      wrap_displayed(painted, displayed, bounds.size.width, style, app.text_system());
    }
    if (shows_content) {
      painted.edits.emplace();
      painted.edits_to = model.content_revision();
    } else {
      painted.edits.reset();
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
    // Only the lines inside the clip are looked at: from the one the clip's top cuts (one earlier
    // against rounding) to the first below its bottom.
    const ui::Bounds clip = window.clip();
    const float above = (clip.top() - bounds.top()) / line_height;
    std::size_t i =
        line_height > 0 && above > 1 ? static_cast<std::size_t>(std::floor(above)) - 1 : 0;
    for (; i < painted.lines.size(); ++i) {
      const float top = bounds.top() + static_cast<float>(i) * line_height;
      if (top >= clip.bottom()) break;
      if (top + line_height <= clip.top()) continue;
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
