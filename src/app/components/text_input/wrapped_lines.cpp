// Wrapping the text input's display lines again where its text changed.

#include "app/components/text_input/wrapped_lines.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

#include "app/components/text_editing/text_wrap.h"
#include "app/components/text_input/shaped_wrap_measure.h"
#include "core/support/text_difference.h"

namespace vy::app {
namespace {

using Lines = std::vector<std::shared_ptr<ui::ShapedLine>>;

// Entries [first, last) of `items` become `replacement`; entries after them move only when the
// two counts differ.
template <class T>
void splice(std::vector<T>& items, std::size_t first, std::size_t last,
            std::vector<T> replacement) {
  const auto at = [&](std::size_t i) { return items.begin() + static_cast<std::ptrdiff_t>(i); };
  const std::size_t common = std::min(last - first, replacement.size());
  std::move(replacement.begin(), replacement.begin() + static_cast<std::ptrdiff_t>(common),
            at(first));
  if (replacement.size() > common) {
    items.insert(at(first + common),
                 std::make_move_iterator(replacement.begin() + static_cast<std::ptrdiff_t>(common)),
                 std::make_move_iterator(replacement.end()));
  } else {
    items.erase(at(first + common), at(last));
  }
}

void find_widest(TextInput::PaintRecord& painted) {
  painted.widest = 0;
  for (const auto& line : painted.lines) painted.widest = std::max(painted.widest, line->width());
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
  find_widest(painted);
}

// The record's text is already the edited one; its lines are still those of the text before, of
// `old_size` bytes, which shared the first `prefix` bytes and the last `suffix` with it. Only the
// lines the edit can change are wrapped and shaped again: from the line before the first changed
// byte (a word shortened there may now fit on it) to the first line start past the edit that was
// a line start before; from there on the old lines stand as they were, moved by the edit's length.
void rewrap_edited(TextInput::PaintRecord& painted, std::size_t prefix, std::size_t suffix,
                   std::size_t old_size, ui::TextSystem& text_system) {
  const std::string& text = painted.displayed;
  std::vector<std::size_t>& starts = painted.line_starts;
  const std::size_t changed_line =
      static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), prefix) -
                               starts.begin()) -
      1;
  const std::size_t first = changed_line == 0 ? 0 : changed_line - 1;
  const std::size_t unchanged_from = text.size() - suffix;  // the shared end, in `text`
  const std::size_t growth = text.size() - old_size;        // modulo 2^64 when the text shrank
  auto old_offset = [&](std::size_t offset) { return offset - growth; };
  auto was_start = [&](std::size_t start) {
    return start >= unchanged_from &&
           std::binary_search(starts.begin(), starts.end(), old_offset(start));
  };
  ShapedWrapMeasure measure(text_system, text, painted.style);
  ResumedWrap wrapped =
      wrap_line_starts_from(text, painted.width, measure, starts[first], was_start);

  const std::size_t wrapped_end = wrapped.known_from.value_or(text.size());
  const std::size_t kept =
      wrapped.known_from
          ? static_cast<std::size_t>(
                std::lower_bound(starts.begin(), starts.end(), old_offset(*wrapped.known_from)) -
                starts.begin())
          : starts.size();
  Lines shaped;
  float widest_new = 0;
  for (std::size_t i = 0; i < wrapped.starts.size(); ++i) {
    const std::size_t start = wrapped.starts[i];
    const std::size_t end = i + 1 < wrapped.starts.size() ? wrapped.starts[i + 1] : wrapped_end;
    shaped.push_back(
        shape_row(text_system, std::string_view(text).substr(start, end - start), painted.style));
    widest_new = std::max(widest_new, shaped.back()->width());
  }
  // The widest line is looked for again only when it was one of those replaced.
  bool lost_widest = false;
  for (std::size_t i = first; i < kept; ++i) {
    lost_widest = lost_widest || painted.lines[i]->width() >= painted.widest;
  }
  const std::size_t count = wrapped.starts.size();
  splice(starts, first, kept, std::move(wrapped.starts));
  splice(painted.lines, first, kept, std::move(shaped));
  for (std::size_t i = first + count; i < starts.size(); ++i) starts[i] += growth;
  if (lost_widest && widest_new < painted.widest) {
    find_widest(painted);
  } else {
    painted.widest = std::max(painted.widest, widest_new);
  }
}

bool holds_wrap(const TextInput::PaintRecord& painted) {
  return !painted.lines.empty() && painted.lines.size() == painted.line_starts.size();
}

}  // namespace

void wrap_displayed(TextInput::PaintRecord& painted, const std::string& displayed, float width,
                    const RowStyle& style, ui::TextSystem& text_system) {
  const bool same_wrap = width == painted.width && style == painted.style;
  if (same_wrap && displayed == painted.displayed && holds_wrap(painted)) return;
  if (same_wrap && holds_wrap(painted) && !painted.displayed.empty() && !displayed.empty()) {
    const std::size_t prefix = shared_start_length(painted.displayed, displayed);
    const std::size_t suffix = shared_end_length(std::string_view(painted.displayed).substr(prefix),
                                                 std::string_view(displayed).substr(prefix));
    const std::size_t old_size = painted.displayed.size();
    painted.displayed = displayed;
    rewrap_edited(painted, prefix, suffix, old_size, text_system);
    return;
  }
  painted.displayed = displayed;
  painted.width = width;
  painted.style = style;
  wrap_whole(painted, text_system);
}

void wrap_edits(TextInput::PaintRecord& painted, const std::vector<ContentEdit>& edits,
                ui::TextSystem& text_system) {
  for (const ContentEdit& edit : edits) {
    const std::size_t old_size = painted.displayed.size();
    painted.displayed.replace(edit.start, edit.end - edit.start, edit.text);
    rewrap_edited(painted, edit.start, old_size - edit.end, old_size, text_system);
  }
}

}  // namespace vy::app
