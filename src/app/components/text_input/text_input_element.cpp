// Wrapping and paint of the text input's display lines.

#include "app/components/text_input/text_input_element.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "app/components/text_editing/selection_geometry.h"
#include "app/components/text_editing/single_line_text.h"
#include "app/components/text_editing/text_wrap.h"
#include "app/components/text_input/shaped_wrap_measure.h"
#include "core/support/text_difference.h"

namespace vy::app {
namespace {

ui::QuadPrim filled(const ui::Bounds& bounds, ui::Rgba color) {
  ui::QuadPrim quad;
  quad.bounds = bounds;
  quad.background = color;
  return quad;
}

// The length of the common start of two texts, and of their common end in what is left.
std::pair<std::size_t, std::size_t> common_ends(std::string_view a, std::string_view b) {
  const std::size_t prefix = shared_start_length(a, b);
  return {prefix, shared_end_length(a.substr(prefix), b.substr(prefix))};
}

// The line starts and shaped lines of `text` after an edit of `old`, which was wrapped into
// `old_starts` and `old_lines` at the same width and style. Only the lines the edit can change are
// wrapped and shaped again: from the line before the first changed byte (a word shortened there
// may now fit on it) to the first line start past the edit that was a line start before; from
// there on the old lines stand as they were, moved by the edit's length (and moved out of
// `old_lines`).
void rewrap_edited(TextInput::PaintRecord& painted, const std::string& old,
                   const std::vector<std::size_t>& old_starts,
                   std::vector<std::shared_ptr<ui::ShapedLine>>& old_lines,
                   ui::TextSystem& text_system) {
  const std::string& text = painted.displayed;
  const auto [prefix, suffix] = common_ends(old, text);
  const auto changed = std::upper_bound(old_starts.begin(), old_starts.end(), prefix);
  const std::size_t changed_line = static_cast<std::size_t>(changed - old_starts.begin()) - 1;
  const std::size_t first = changed_line == 0 ? 0 : changed_line - 1;
  const std::size_t unchanged_from = text.size() - suffix;  // the shared end, in `text`
  auto old_offset = [&](std::size_t offset) { return offset - text.size() + old.size(); };
  auto was_start = [&](std::size_t start) {
    return start >= unchanged_from &&
           std::binary_search(old_starts.begin(), old_starts.end(), old_offset(start));
  };
  ShapedWrapMeasure measure(text_system, text, painted.style);
  ResumedWrap wrapped =
      wrap_line_starts_from(text, painted.width, measure, old_starts[first], was_start);

  std::vector<std::size_t> starts(old_starts.begin(), old_starts.begin() + first);
  std::vector<std::shared_ptr<ui::ShapedLine>> lines(
      std::make_move_iterator(old_lines.begin()),
      std::make_move_iterator(old_lines.begin() + static_cast<std::ptrdiff_t>(first)));
  const std::size_t wrapped_end = wrapped.known_from.value_or(text.size());
  for (std::size_t i = 0; i < wrapped.starts.size(); ++i) {
    const std::size_t start = wrapped.starts[i];
    const std::size_t end = i + 1 < wrapped.starts.size() ? wrapped.starts[i + 1] : wrapped_end;
    starts.push_back(start);
    lines.push_back(
        shape_row(text_system, std::string_view(text).substr(start, end - start), painted.style));
  }
  if (wrapped.known_from) {
    const auto kept =
        std::lower_bound(old_starts.begin(), old_starts.end(), old_offset(*wrapped.known_from));
    for (auto at = kept; at != old_starts.end(); ++at) {
      starts.push_back(*at + text.size() - old.size());
      lines.push_back(std::move(old_lines[static_cast<std::size_t>(at - old_starts.begin())]));
    }
  }
  painted.line_starts = std::move(starts);
  painted.lines = std::move(lines);
}

// Wraps and shapes the whole displayed text.
void wrap_whole(TextInput::PaintRecord& painted, ui::TextSystem& text_system) {
  const std::string& text = painted.displayed;
  ShapedWrapMeasure measure(text_system, text, painted.style);
  painted.line_starts = wrap_line_starts(text, painted.width, measure);
  painted.lines.clear();
  for (std::size_t i = 0; i < painted.line_starts.size(); ++i) {
    const std::size_t start = painted.line_starts[i];
    const std::size_t end =
        i + 1 < painted.line_starts.size() ? painted.line_starts[i + 1] : text.size();
    painted.lines.push_back(
        shape_row(text_system, std::string_view(text).substr(start, end - start), painted.style));
  }
}

void rewrap(TextInput::PaintRecord& painted, const std::string& displayed, float width,
            const RowStyle& style, ui::TextSystem& text_system) {
  const bool edited = width == painted.width && style == painted.style &&
                      !painted.displayed.empty() && !displayed.empty() &&
                      painted.lines.size() == painted.line_starts.size();
  std::string old = std::exchange(painted.displayed, displayed);
  painted.width = width;
  painted.style = style;
  if (edited) {
    const std::vector<std::size_t> old_starts = std::move(painted.line_starts);
    std::vector<std::shared_ptr<ui::ShapedLine>> old_lines = std::move(painted.lines);
    rewrap_edited(painted, old, old_starts, old_lines, text_system);
  } else {
    wrap_whole(painted, text_system);
  }
  painted.widest = 0;
  for (const auto& line : painted.lines) painted.widest = std::max(painted.widest, line->width());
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
      rewrap(painted, displayed, bounds.size.width, style, app.text_system());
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
