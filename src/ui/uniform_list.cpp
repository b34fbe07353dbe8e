/*
 * Virtualises a list of equal-height rows by rendering them during layout, once the viewport is
 * known. Building finds the scroll state shared with the enclosing container and hangs two hooks
 * on the layout node: measuring claims the height of the whole list, and placing settles the
 * offset, renders the rows in range and lays them out. The later passes walk whatever rows placing
 * left behind, so they rely on layout having run.
 */
#include "ui/uniform_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vy::ui {
namespace {

// The right edge of a row and whatever of it overflows, down to the first box that clips.
void row_extent(const LayoutNode& n, float& right) {
  right = std::max(right, n.bounds.right());
  if (n.style.overflow_x != Overflow::Visible || n.style.overflow_y != Overflow::Visible) return;
  for (const auto* c : n.children) row_extent(*c, right);
}

}  // namespace

Div uniform_list(std::string id, std::size_t count, RenderRows render, UniformListOptions options) {
  // The rows must be a direct child of the scrolling div, since their build takes the scroll state
  // from its parent.
  return div()
      .id(std::move(id))
      .flex_col()
      .overflow_y_scroll()
      .child(UniformListRows(count, std::move(render), options));
}

void UniformListRows::build(Window& window) {
  window_ = &window;
  context_ = window.build_context();
  Div* parent = window.build_parent();
  if (parent && parent->scroll()) {
    scroll_ = parent->scroll()->state();
    container_ = &parent->node();
    scroll_x_ = parent->computed_style().layout.overflow_x == Overflow::Scroll;
  } else {
    // Without a scrolling parent a private state stands in, so placing can use scroll_ unchecked.
    scroll_ = std::make_shared<ScrollState>();
    container_ = nullptr;
  }
  node_.style = LayoutStyle{};
  // A column would otherwise squeeze the rows' full height into its own, leaving nothing to
  // scroll.
  node_.style.shrink = 0;
  node_.measure = [this](const MeasureRequest& req) -> Size {
    float h = count_ == 0 ? 0.f : row_height(req.width.value_or(content_width_));
    return {content_width_, h * static_cast<float>(count_)};
  };
  node_.place_children = [this](LayoutNode& n) { place(n); };
}

std::vector<AnyElement> UniformListRows::render_rows(std::size_t begin, std::size_t end) {
  // Rows are made after the list's own build has ended, so the context saved there is put to use
  // for both the render call and the row builds.
  Window::LateBuild late(*window_, context_);
  std::vector<AnyElement> rows = render_(begin, end, *window_, window_->app());
  for (auto& r : rows) {
    if (r) r->build(*window_);
  }
  return rows;
}

float UniformListRows::row_height(float width) {
  if (options_.row_height) return std::max(1.f, *options_.row_height);
  // Only the last width is remembered: wrapped text can make the first row taller at another
  // width.
  if (measured_ && measured_->first == width) return measured_->second;
  float h = 20;
  auto rows = render_rows(0, 1);
  if (!rows.empty() && rows.front()) {
    h = compute_layout_in(rows.front()->node(), {0, 0}, width, std::nullopt, window_->rem_size());
  }
  // At least 1 px, because placing divides by the row height.
  h = std::max(1.f, h);
  measured_ = std::pair{width, h};
  return h;
}

void UniformListRows::place(LayoutNode& n) {
  ScrollState& st = *scroll_;
  const float width = n.bounds.size.width;
  const float row_h = count_ == 0 ? 1.f : row_height(width);
  // Kept in double: a float cannot hold every whole number past 16,777,216, which 1,000,000 rows
  // of 22 px exceed.
  const double total = static_cast<double>(row_h) * static_cast<double>(count_);
  const float viewport_h = st.viewport.size.height;
  // Children after the rows (an input line, a footer) scroll with them: the limit is the whole
  // content's, which the container has measured before it places its children.
  const double content_h =
      container_ ? std::max(total, static_cast<double>(container_->content_size.height)) : total;
  const double max_y = std::max(0.0, content_h - viewport_h);
  // Requests for this layout are settled here, where row geometry is known.
  double offset = st.offset.y;
  if (st.pending_item) {
    auto [index, strategy] = *st.pending_item;
    if (index < count_) {
      offset = scroll_offset_for(row_h * static_cast<float>(index), row_h, st.offset.y, viewport_h,
                                 strategy);
    }
    st.pending_item.reset();
  }
  if (st.pending_bottom) {
    offset = max_y;
    st.pending_bottom = false;
  }
  offset = std::clamp(offset, 0.0, max_y);
  st.offset.y = static_cast<float>(offset);

  std::size_t first = 0, end = 0;
  if (count_ > 0) {
    auto over = static_cast<double>(options_.overscan);
    // With 22 px rows, offset 100, a 220 px viewport and overscan 2, first is 4 - 2 = 2 and end is
    // 15 + 2 = 17.
    first = static_cast<std::size_t>(std::max(0.0, std::floor(offset / row_h) - over));
    end = static_cast<std::size_t>(std::min<double>(
        static_cast<double>(count_), std::ceil((offset + viewport_h) / row_h) + over));
    // Scrolled deep into a tall footer, first can pass the last row; without this, end - first
    // would wrap around.
    first = std::min(first, end);
  }
  // An unchanged range keeps its built rows and only lays them out again.
  if (first != first_ || end - first != rows_.size()) {
    rows_ = render_rows(first, end);
    first_ = first;
  }

  const float rem = window_->rem_size();
  auto lay_out = [&](float row_width) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (!rows_[i]) continue;
      // Rows sit in content coordinates; the scroll container shifts them by the offset.
      double top = static_cast<double>(n.bounds.top()) +
                   static_cast<double>(row_h) * static_cast<double>(first + i);
      compute_layout_in(rows_[i]->node(), {n.bounds.left(), static_cast<float>(top)}, row_width,
                        row_h, rem);
    }
  };
  lay_out(width);
  if (scroll_x_) {
    float right = n.bounds.left() + width;
    for (auto& r : rows_) {
      if (r) row_extent(r->node(), right);
    }
    float widest = right - n.bounds.left();
    if (options_.width_from_item && *options_.width_from_item < count_) {
      std::size_t i = *options_.width_from_item;
      auto probe = render_rows(i, i + 1);
      if (!probe.empty() && probe.front()) {
        // Infinite width lets the probe row take its natural width; the row itself is then
        // dropped.
        Size s = fit_layout_root(probe.front()->node(),
                                 {std::numeric_limits<float>::infinity(), row_h}, rem);
        widest = std::max(widest, s.width);
      }
    }
    content_width_ = widest;
    // Rows as wide as the content, so their backgrounds (selection, hover) reach its end.
    if (widest > width + 0.5f) lay_out(widest);
  }

  n.children.clear();
  for (auto& r : rows_) {
    if (r) n.children.push_back(&r->node());
  }
  // Slots are handed out only after the vector is full, as growing it would move them. Null rows
  // have no slot.
  std::size_t slot = 0;
  for (auto& r : rows_) {
    if (r) r->set_layout_slot(&n.children[slot++]);
  }
  st.virtual_content = true;
  st.virtual_count = count_;
  st.virtual_row_height = row_h;
}

void UniformListRows::prepaint(Window& window) {
  for (auto& r : rows_) {
    if (r) r->prepaint(window);
  }
}

void UniformListRows::paint(Window& window) {
  for (auto& r : rows_) {
    if (r) r->paint(window);
  }
}

void UniformListRows::visit(ElementVisitor& v) const {
  for (const auto& r : rows_) {
    if (r) r->visit(v);
  }
}

}  // namespace vy::ui
