// Persistent scroll state of a scroll container, shared between the view and the element that
// scrolls (a div with overflow scroll on one or both axes, a uniform_list, a list). Offsets are
// positive, measured from the start of the content. Everything it reports comes from the
// container's last layout; what is set here applies at the next layout, so notify the view (or
// refresh the window) after changing it from code. Wheel scrolling does that by itself.
//
//   ScrollHandle scroll;                                    // kept in the view
//   div().id("log").overflow_y_scroll().track_scroll(scroll)...
//   scroll.scroll_to_item(42, ScrollStrategy::Nearest);     // keep row 42 in view
//   scroll.scroll_to_bottom();
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/geometry.h"

namespace vy::ui {

// Where scroll_to_item puts the item: at the top, centred, or moved just enough to be fully in view
// (nothing moves when it already is).
enum class ScrollStrategy { Top, Center, Nearest };

struct ScrollState {
  Point offset;
  Size max;
  Size content;     // the scrollable content: children and whatever of their descendants overflows
  Bounds viewport;  // the container's content box in window coordinates
  std::vector<float> child_tops, child_heights;
  // Virtual lists (uniform_list, list) report their rows themselves: a uniform_list its row count
  // and height, a list its rows' tops and heights in child_tops and child_heights.
  bool virtual_content = false;
  std::size_t virtual_count = 0;
  float virtual_row_height = 0;
  bool pending_bottom = false;
  std::optional<std::pair<std::size_t, ScrollStrategy>> pending_item;
  bool laid_out = false;
};

// The offset that shows an item [top, top + height) in a viewport of viewport_h.
inline float scroll_offset_for(float top, float height, float offset, float viewport_h,
                               ScrollStrategy strategy) {
  switch (strategy) {
    case ScrollStrategy::Top:
      return top;
    case ScrollStrategy::Center:
      return top + height / 2 - viewport_h / 2;
    case ScrollStrategy::Nearest:
      if (top < offset) return top;
      if (top + height > offset + viewport_h) return std::min(top, top + height - viewport_h);
      return offset;
  }
  return offset;
}

class ScrollHandle {
 public:
  using State = ScrollState;
  ScrollHandle() : state_(std::make_shared<State>()) {}

  Point offset() const { return state_->offset; }
  // Clamped into [0, max] at the next layout.
  void set_offset(Point p) const { state_->offset = p; }
  // The greatest offset on each axis (content size minus viewport size, at least 0).
  Size max_offset() const { return state_->max; }
  Size content_size() const { return state_->content; }
  // The viewport: the container's content box in window coordinates.
  Bounds bounds() const { return state_->viewport; }
  float viewport_top() const { return state_->viewport.top(); }
  // Children of a div, or rows of a uniform_list (built or not).
  std::size_t child_count() const {
    return state_->virtual_row_height > 0 ? state_->virtual_count : state_->child_tops.size();
  }
  // Top of child i measured from the start of the content (independent of the offset).
  float child_top(std::size_t i) const {
    if (state_->virtual_row_height > 0) return state_->virtual_row_height * static_cast<float>(i);
    return state_->child_tops.at(i);
  }
  float child_height(std::size_t i) const {
    if (state_->virtual_row_height > 0) return state_->virtual_row_height;
    return state_->child_heights.at(i);
  }
  // Scrolls child (or row) i into view at the next layout (across in a container that scrolls
  // only across).
  void scroll_to_item(std::size_t i, ScrollStrategy strategy = ScrollStrategy::Nearest) const {
    state_->pending_item = std::pair{i, strategy};
  }
  // Scrolls to the end at the next layout, once the new content height is known.
  void scroll_to_bottom() const { state_->pending_bottom = true; }
  bool laid_out() const { return state_->laid_out; }

  const std::shared_ptr<State>& state() const { return state_; }
  friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) {
    return a.state_ == b.state_;
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vy::ui
