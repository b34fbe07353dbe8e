// Persistent scroll state of a vertical (or horizontal) scroll container, shared between the view
// and the element that scrolls. Offsets are positive, measured from the start of the content.
// Everything it reports comes from the container's last layout.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "ui/geometry.h"

namespace vy::ui {

class ScrollHandle {
 public:
  ScrollHandle() : state_(std::make_shared<State>()) {}

  Point offset() const { return state_->offset; }
  // Clamped into [0, max] at the next layout.
  void set_offset(Point p) const { state_->offset = p; }
  // The greatest offset on each axis (content size minus viewport size, at least 0).
  Size max_offset() const { return state_->max; }
  // The viewport: the container's content box in window coordinates.
  Bounds bounds() const { return state_->viewport; }
  float viewport_top() const { return state_->viewport.top(); }
  std::size_t child_count() const { return state_->child_tops.size(); }
  // Top of child i measured from the start of the content (independent of the offset).
  float child_top(std::size_t i) const { return state_->child_tops.at(i); }
  float child_height(std::size_t i) const { return state_->child_heights.at(i); }
  // Scrolls to the end at the next layout, once the new content height is known.
  void scroll_to_bottom() const { state_->pending_bottom = true; }
  bool laid_out() const { return state_->laid_out; }

  struct State {
    Point offset;
    Size max;
    Bounds viewport;
    std::vector<float> child_tops, child_heights;
    bool pending_bottom = false;
    bool laid_out = false;
  };
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vy::ui
