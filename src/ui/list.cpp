#include "ui/list.h"

#include <algorithm>

namespace vy::ui {
namespace {

constexpr float kDefaultEstimate = 40;

}  // namespace

ListState::ListState(std::size_t count, Alignment alignment, float overscan)
    : data_(std::make_shared<Data>()) {
  data_->heights.assign(count, -1.f);
  data_->alignment = alignment;
  data_->overscan = std::max(0.f, overscan);
  data_->follow = alignment == Alignment::Bottom;
}

void ListState::reset(std::size_t count) const {
  data_->heights.assign(count, -1.f);
  data_->anchor = 0;
  data_->anchor_offset = 0;
  ++data_->generation;
}

void ListState::splice(std::size_t begin, std::size_t end, std::size_t inserted) const {
  auto& h = data_->heights;
  end = std::min(end, h.size());
  begin = std::min(begin, end);
  h.erase(h.begin() + static_cast<std::ptrdiff_t>(begin),
          h.begin() + static_cast<std::ptrdiff_t>(end));
  h.insert(h.begin() + static_cast<std::ptrdiff_t>(begin), inserted, -1.f);
  // The row at the top keeps its place when rows change above it.
  auto& anchor = data_->anchor;
  if (anchor >= end) {
    anchor = anchor - (end - begin) + inserted;
  } else if (anchor >= begin) {
    anchor = begin;
    data_->anchor_offset = 0;
  }
  ++data_->generation;
}

void ListState::remeasure(std::size_t index) const {
  if (index < data_->heights.size()) data_->heights[index] = -1.f;
  ++data_->generation;
}

void ListState::group_rows(std::vector<std::size_t> starts) const {
  data_->row_starts = std::move(starts);
}

void ListState::scroll_to_item(std::size_t index, ScrollStrategy strategy) const {
  data_->pending_item = std::pair{index, strategy};
  data_->follow = false;
}

void ListState::scroll_to_bottom() const {
  data_->follow = true;
}

std::optional<float> ListState::measured_height(std::size_t index) const {
  if (index >= data_->heights.size() || data_->heights[index] < 0) return std::nullopt;
  return data_->heights[index];
}

Div list(std::string id, ListState state, RenderItem render, EstimateItem estimate) {
  ScrollHandle scroll = state.scroll_handle();
  return div()
      .id(std::move(id))
      .flex_col()
      .overflow_y_scroll()
      .track_scroll(scroll)
      .child(ListItems(std::move(state), std::move(render), std::move(estimate)));
}

void ListItems::build(Window& window) {
  window_ = &window;
  context_ = window.build_context();
  node_.style = LayoutStyle{};
  node_.style.shrink = 0;
  node_.measure = [this](const MeasureRequest&) -> Size {
    // The height the last layout found; the placement corrects it.
    const auto& d = *state_.data();
    float total = 0;
    const float estimate = d.estimate.value_or(kDefaultEstimate);
    for (float h : d.heights) total += h >= 0 ? h : estimate;
    return {0, total};
  };
  node_.place_children = [this](LayoutNode& n) { place(n); };
}

AnyElement& ListItems::built(std::size_t index, float width, bool& measured_now) {
  auto& d = *state_.data();
  auto it = rows_.find(index);
  if (it == rows_.end()) {
    Window::LateBuild late(*window_, context_);
    AnyElement e = render_(index, *window_, window_->app());
    if (e) e->build(*window_);
    it = rows_.emplace(index, std::move(e)).first;
  }
  measured_now = false;
  if (it->second && d.heights[index] < 0) {
    float h =
        compute_layout_in(it->second->node(), {0, 0}, width, std::nullopt, window_->rem_size());
    d.heights[index] = std::max(0.f, h);
    measured_now = true;
  } else if (!it->second && d.heights[index] < 0) {
    d.heights[index] = 0;
    measured_now = true;
  }
  return it->second;
}

void ListItems::place(LayoutNode& n) {
  auto& d = *state_.data();
  ScrollState& st = *d.scroll.state();
  const float width = n.bounds.size.width;
  if (d.width != width) {
    std::fill(d.heights.begin(), d.heights.end(), -1.f);
    d.width = width;
    rows_.clear();
  }
  if (generation_ != d.generation) {
    rows_.clear();
    generation_ = d.generation;
  }
  const std::size_t count = d.heights.size();
  const float vh = st.viewport.size.height;
  const float user_delta = st.offset.y - d.written_offset;
  const bool user_scrolled = user_delta != 0;
  // A user who scrolls to the end (as far as the last layout let them) follows it again.
  if (user_scrolled && d.alignment == ListState::Alignment::Bottom) {
    d.follow = st.offset.y >= st.max.height - 0.5f;
  } else if (user_scrolled) {
    d.follow = false;
  }
  // A request through the scroll handle goes to the end once. Only a bottom-aligned list takes it
  // as following again: a top-aligned list's owner decides each time whether new content is
  // followed, and a list that kept following by itself would pull the rows away from under a
  // fold it keeps in place.
  bool to_bottom_once = false;
  if (st.pending_bottom) {
    if (d.alignment == ListState::Alignment::Bottom)
      d.follow = true;
    else
      to_bottom_once = true;
    st.pending_bottom = false;
  }
  if (st.pending_item) {
    d.pending_item = st.pending_item;
    d.follow = false;
    st.pending_item.reset();
  }

  // The owner's estimates of the items not measured yet, asked again only when rows changed.
  std::vector<float>& guesses = d.guesses;
  if (estimate_ && (d.guessed_generation != d.generation || d.guessed_width != width ||
                    guesses.size() != count)) {
    guesses.assign(count, 0.f);
    for (std::size_t i = 0; i < count; ++i) {
      if (d.heights[i] < 0) guesses[i] = std::max(0.f, estimate_(i, width));
    }
    d.guessed_generation = d.generation;
    d.guessed_width = width;
  }
  std::vector<float> tops(count + 1, 0.f);
  auto compute_tops = [&] {
    float mean = kDefaultEstimate;
    if (!estimate_ && d.estimate) {
      mean = *d.estimate;
    } else if (!estimate_) {
      float sum = 0;
      std::size_t measured = 0;
      for (float h : d.heights) {
        if (h >= 0) {
          sum += h;
          ++measured;
        }
      }
      if (measured) mean = sum / static_cast<float>(measured);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const float h = d.heights[i] >= 0 ? d.heights[i] : estimate_ ? guesses[i] : mean;
      tops[i + 1] = tops[i] + h;
    }
  };
  auto row_at = [&](float y) {
    auto it = std::upper_bound(tops.begin(), tops.end(), y);
    std::size_t i = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, it - tops.begin() - 1));
    return std::min(i, count == 0 ? 0 : count - 1);
  };
  // A move by the user (or the owner's set_offset) counts from the item that was at the top: items
  // measured since the last layout, above the view or in it, then do not shift what the reader
  // sees.
  if (user_scrolled && count > 0 && !d.follow && !to_bottom_once && !d.pending_item) {
    compute_tops();
    const float from = d.anchor < count ? tops[d.anchor] + d.anchor_offset : d.written_offset;
    const float y = std::clamp(from + user_delta, 0.f, std::max(0.f, tops[count] - vh));
    d.anchor = row_at(y);
    d.anchor_offset = y - tops[d.anchor];
  }
  float offset = 0;
  auto settle_offset = [&] {
    float max_y = std::max(0.f, tops[count] - vh);
    if (d.pending_item && d.pending_item->first < count) {
      std::size_t i = d.pending_item->first;
      offset = scroll_offset_for(tops[i], tops[i + 1] - tops[i], st.offset.y, vh,
                                 d.pending_item->second);
    } else if (d.follow || to_bottom_once) {
      offset = max_y;
    } else if (d.anchor < count) {
      offset = tops[d.anchor] + d.anchor_offset;
    } else {
      offset = st.offset.y;
    }
    offset = std::clamp(offset, 0.f, max_y);
  };
  // Measuring rows in view changes the positions; settle in rounds until no row is new, so that
  // the placement below measures nothing (a row it measured would move what follows it, or leave
  // the end short of the bottom). Rounds build only rows not built yet.
  for (int round = 0; round < 12; ++round) {
    compute_tops();
    settle_offset();
    bool measured_any = false;
    for (std::size_t i = count == 0 ? 0 : row_at(offset - d.overscan);
         i < count && tops[i] < offset + vh + d.overscan; ++i) {
      bool now = false;
      built(i, width, now);
      measured_any = measured_any || now;
    }
    if (!measured_any) break;
  }
  compute_tops();
  settle_offset();
  d.pending_item.reset();

  // Place the rows in view; drop the others.
  std::map<std::size_t, AnyElement> kept;
  n.children.clear();
  d.built_first = count == 0 ? 0 : row_at(offset - d.overscan);
  d.built_count = 0;
  const float rem = window_->rem_size();
  for (std::size_t i = d.built_first; i < count && tops[i] < offset + vh + d.overscan; ++i) {
    bool now = false;
    AnyElement& e = built(i, width, now);
    if (now) {
      compute_tops();  // a row measured late: what follows moves down
    }
    if (e) {
      compute_layout_in(e->node(), {n.bounds.left(), n.bounds.top() + tops[i]}, width, d.heights[i],
                        rem);
    }
    kept.emplace(i, std::move(e));
    ++d.built_count;
  }
  rows_ = std::move(kept);
  for (auto& [i, e] : rows_) {
    if (e) n.children.push_back(&e->node());
  }
  std::size_t slot = 0;
  for (auto& [i, e] : rows_) {
    if (e) e->set_layout_slot(&n.children[slot++]);
  }
  n.bounds.size.height = tops[count];
  n.content_size.height = tops[count];

  if (count > 0) {
    d.anchor = row_at(offset);
    d.anchor_offset = offset - tops[d.anchor];
  }
  st.offset.y = offset;
  d.written_offset = offset;
  st.virtual_content = true;
  report_rows(st, tops);
}

void ListItems::report_rows(ScrollState& st, const std::vector<float>& tops) const {
  const std::vector<std::size_t>& starts = state_.data()->row_starts;
  const std::size_t count = tops.size() - 1;
  st.child_tops.clear();
  st.child_heights.clear();
  if (starts.empty()) {
    st.child_tops.assign(tops.begin(), tops.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t i = 0; i < count; ++i) st.child_heights.push_back(tops[i + 1] - tops[i]);
    return;
  }
  for (std::size_t r = 0; r < starts.size(); ++r) {
    const std::size_t begin = std::min(starts[r], count);
    const std::size_t end = r + 1 < starts.size() ? std::min(starts[r + 1], count) : count;
    st.child_tops.push_back(tops[begin]);
    st.child_heights.push_back(tops[std::max(begin, end)] - tops[begin]);
  }
}

void ListItems::prepaint(Window& window) {
  for (auto& [i, e] : rows_) {
    if (e) e->prepaint(window);
  }
}

void ListItems::paint(Window& window) {
  for (auto& [i, e] : rows_) {
    if (e) e->paint(window);
  }
}

void ListItems::visit(ElementVisitor& v) const {
  for (const auto& [i, e] : rows_) {
    if (e) e->visit(v);
  }
}

}  // namespace vy::ui
