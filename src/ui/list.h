// list: a virtualised list of rows of unequal height (chat messages). Rows are rendered and
// measured as they come into view (plus `overscan` pixels on each side), and their heights are
// kept in the ListState until it is told they changed; rows never in view count with an estimate:
// the average of the rows measured so far, or a height the owner gives (set_row_estimate) when its
// rows are mostly of one height, so that the estimate does not drift as rows are measured.
// The position is kept by the row at the top, so rows measured above the view do not move it.
//
//   ListState messages{0, ListState::Alignment::Bottom};   // a field of the view
//   messages.splice(n, n, 1);                               // one message appended
//   list("chat", messages, cx.processor<std::size_t>(
//            [](Chat& self, std::size_t i, Window&, Context<Chat>&) -> AnyElement {
//              return div().p(px(8)).child(text(self.messages[i].text));
//            }))
//       .flex_1().min_h(px(0));
//
// With Alignment::Bottom the list starts at its end and keeps following the end while content
// grows (new rows, rows growing) until the user scrolls up; scrolling back to the end follows
// again. The ScrollHandle (scroll_handle()) reports the rows measured so far and takes
// scroll_to_item and scroll_to_bottom; on a top-aligned list the latter is one jump to the end,
// not a return to following.
//
// A tall row can be built piece by piece: give each piece an item of its own and tell the state
// which items start a row (group_rows); the scroll handle then reports rows, while only the pieces
// near the view are built. An item never in view counts with the estimate the list is given (or
// the mean of the measured ones); when it is measured, the item at the top of the view keeps its
// place, so the reader sees no jump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/div.h"
#include "ui/element.h"
#include "ui/window.h"

namespace vy::ui {

using RenderItem = std::function<AnyElement(std::size_t index, Window&, App&)>;
// The height an item not measured yet probably has at a width.
using EstimateItem = std::function<float(std::size_t index, float width)>;

// A handle, like ScrollHandle: copies share one state.
class ListState {
 public:
  enum class Alignment { Top, Bottom };
  explicit ListState(std::size_t count = 0, Alignment alignment = Alignment::Top,
                     float overscan = 200);

  std::size_t item_count() const { return data_->heights.size(); }
  // Every row changed: all heights are forgotten.
  void reset(std::size_t count) const;
  // Rows [begin, end) were replaced by `inserted` new ones (an append is splice(n, n, k)).
  void splice(std::size_t begin, std::size_t end, std::size_t inserted) const;
  // Row i changed its content: it is measured again when next in view.
  void remeasure(std::size_t index) const;
  // Items that make up one row each start at these indices (ascending, the first 0); what the
  // scroll handle reports is then per row. Empty: every item is a row.
  void group_rows(std::vector<std::size_t> starts) const;
  // Rows not measured yet count with this height instead of the average of the measured ones.
  void set_row_estimate(float height) const { data_->estimate = height; }
  void scroll_to_item(std::size_t index, ScrollStrategy strategy = ScrollStrategy::Nearest) const;
  void scroll_to_bottom() const;
  bool following_bottom() const { return data_->follow; }
  const ScrollHandle& scroll_handle() const { return data_->scroll; }
  // The measured height of row i, if it has been in view since it last changed.
  std::optional<float> measured_height(std::size_t index) const;
  // The rows built by the last layout.
  std::size_t first_built() const { return data_->built_first; }
  std::size_t built_count() const { return data_->built_count; }

  struct Data {
    std::vector<float> heights;  // < 0: not measured yet
    std::vector<std::size_t> row_starts;
    // The owner's estimates, kept while no row changes and the width stays.
    std::vector<float> guesses;
    std::uint64_t guessed_generation = ~0ull;
    float guessed_width = -1;
    Alignment alignment;
    float overscan;
    float width = -1;               // heights hold for this width
    std::optional<float> estimate;  // of rows not measured yet; else the measured rows' average
    bool follow;
    std::size_t anchor = 0;  // the row at the top of the view and how far into it the view starts
    float anchor_offset = 0;
    float written_offset = 0;  // the offset the last layout left, to tell a user's scroll from it
    std::optional<std::pair<std::size_t, ScrollStrategy>> pending_item;
    std::uint64_t generation = 0;  // bumps when rows change, so built rows are dropped
    std::size_t built_first = 0, built_count = 0;
    ScrollHandle scroll;
  };
  const std::shared_ptr<Data>& data() const { return data_; }

 private:
  std::shared_ptr<Data> data_;
};

// The rows of a list: the scroll container's content.
class ListItems : public Element {
 public:
  ListItems(ListState state, RenderItem render, EstimateItem estimate = {})
      : state_(std::move(state)), render_(std::move(render)), estimate_(std::move(estimate)) {}
  void build(Window& window) override;
  LayoutNode& node() override { return node_; }
  void prepaint(Window& window) override;
  void paint(Window& window) override;
  void visit(ElementVisitor& v) const override;

 private:
  void place(LayoutNode& n);
  AnyElement& built(std::size_t index, float width, bool& measured_now);
  // Row geometry for the scroll handle, from the items' tops.
  void report_rows(ScrollState& st, const std::vector<float>& tops) const;

  ListState state_;
  RenderItem render_;
  EstimateItem estimate_;
  LayoutNode node_;
  Window* window_ = nullptr;
  Window::BuildContext context_;
  std::map<std::size_t, AnyElement> rows_;
  std::uint64_t generation_ = ~0ull;
  float width_ = -1;
};

Div list(std::string id, ListState state, RenderItem render, EstimateItem estimate = {});

}  // namespace vy::ui
