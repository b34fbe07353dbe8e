// Our flexbox engine. It implements this subset of CSS flexbox:
//  - display flex (every node is a flex container; leaves may have a measure function instead);
//  - flex-direction row | column; flex-wrap nowrap | wrap (lines packed at the start, row/column
//  gaps); a row may turn into a column while its content box is narrower than a width of its own
//  (column_below), its items then taking their stacked_basis;
//  - flex-grow, flex-shrink (weighted by basis), flex-basis (auto | px | rem | %);
//  - width/height/min/max in px, rem or % (percent of the parent's content box; an unknown base
//    makes a percent size auto and a percent min/max ignored);
//  - automatic minimum size of flex items = min-content size along the main axis (text: its
//    longest unbreakable piece), 0 for overflow-hidden/scroll items; min 0 lifts it;
//  - padding, border widths and margins per side (no negative margins); auto margins of flex items
//    take the free space of their line before justify-content does (m_l(auto_length()) pushes an
//    item to the end of a row), and on the cross axis centre or push the item instead of
//    stretching;
//  - justify-content start | end | center | space-between | space-around;
//  - align-items / align-self start | end | center | stretch (default stretch);
//  - position relative (offset by insets after layout) and absolute (against the parent's padding
//    box; a pair of insets sizes the box when its size is auto);
//  - scroll containers (a node with `scroll`): children are placed, then shifted by the scroll
//    offset, absolutely placed ones included; the scrollable content covers the children and
//    whatever of their descendants overflows them (down to the first descendant that clips);
//  - box-sizing border-box everywhere;
//  - lazy content (LayoutStyle::lazy_content): the content of a box of definite size that lies
//    outside the clip of its clipping ancestors (and the viewport) is laid out only once the box
//    comes into view; compute_layout only, after every offset is applied.
// Not implemented: order, baseline alignment, align-content other than start, aspect ratio,
// auto margins of absolutely placed boxes (they count as 0), writing modes, intrinsic sizing
// keywords.
//
// Layout across frames: a node marked reuse_layout (a view that did not change since the last
// frame) keeps its measurements, and when laid out at the size of the last frame it keeps its
// subtree's placement (moved if its origin moved) instead of laying it out again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/geometry.h"
#include "ui/length.h"
#include "ui/scroll_handle.h"
#include "ui/small_vector.h"

namespace vy::ui {

enum class FlexDirection { Row, Column };
enum class FlexWrap { NoWrap, Wrap };
enum class Justify { Start, End, Center, SpaceBetween, SpaceAround };
enum class Align { Auto, Start, End, Center, Stretch };
enum class Position { Relative, Absolute };
enum class Overflow { Visible, Hidden, Scroll };

struct LayoutStyle {
  FlexDirection direction = FlexDirection::Row;
  FlexWrap wrap = FlexWrap::NoWrap;
  float grow = 0;
  float shrink = 1;
  Length basis;  // auto
  // A row whose content box is narrower than this is laid out as a column (0: always a row): two
  // panes side by side that go one below the other once both no longer fit. Its items then take
  // stacked_basis as their basis where it is set.
  float column_below = 0;
  Length stacked_basis;  // auto: basis
  Length width, height, min_width, min_height, max_width, max_height;
  Edges<Length> padding{px(0), px(0), px(0), px(0)};
  Edges<Length> margin{px(0), px(0), px(0), px(0)};
  Edges<float> border;  // widths in px
  Length row_gap = px(0), column_gap = px(0);
  Justify justify = Justify::Start;
  Align align_items = Align::Stretch;
  Align align_self = Align::Auto;
  Position position = Position::Relative;
  Edges<Length> inset;  // auto by default
  Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;
  // The content stays inside the box: while a box of definite size lies outside the window's clip
  // its content is not laid out (nor measured), and laid out once the box comes into view.
  bool lazy_content = false;
};

struct MeasureRequest {
  std::optional<float> width;  // a definite content width to fit into, or nothing for max-content
  bool min_content = false;    // the narrowest width without overflow (longest unbreakable piece)
};

// Content size of a leaf (text, custom element), excluding padding and border.
using MeasureFn = std::function<Size(const MeasureRequest&)>;

struct LayoutNode {
  LayoutStyle style;
  SmallVector<LayoutNode*, 2> children;
  MeasureFn measure;
  // Scroll containers: the state the offset comes from; the axes that scroll.
  std::shared_ptr<ScrollState> scroll;
  bool scroll_x = false, scroll_y = false;
  // Virtual content (uniform_list, list): sized as a leaf (its style sizes and measure); once its
  // bounds are set it lays out and places `children` itself (compute_layout_in on each).
  std::function<void(LayoutNode&)> place_children;
  // Output: the border box in window coordinates (relative offsets applied) and the extent of the
  // in-flow children measured from the content box.
  Bounds bounds;
  Size content_size;

  // Engine caches: cleared at each compute_layout unless reuse_layout is set.
  bool reuse_layout = false;
  // The last few heights measured at a width (and height), oldest replaced first; kept inside
  // the node, as every text of a frame is measured.
  struct HeightCache {
    struct Entry {
      float width;
      std::optional<float> height;
      float result;
    };
    Entry entries[4];
    std::uint8_t count = 0, next = 0;
    const float* find(float width, std::optional<float> height) const {
      for (std::uint8_t i = 0; i < count; ++i) {
        if (entries[i].width == width && entries[i].height == height) return &entries[i].result;
      }
      return nullptr;
    }
    void add(float width, std::optional<float> height, float result) {
      entries[next] = {width, height, result};
      next = static_cast<std::uint8_t>((next + 1) % 4);
      if (count < 4) ++count;
    }
    void clear() { count = next = 0; }
  };
  HeightCache height_cache;
  std::optional<float> min_width_cache, max_width_cache;
  // The arguments and result of the node's last placement.
  struct Placed {
    float width;
    std::optional<float> height;
    float used_height;
  };
  std::optional<Placed> placed;
  // A lazy_content box outside the clip: its children were not laid out, their bounds mean nothing.
  bool content_pending = false;
};

// Lays the tree out in a viewport; the root's auto size fills the viewport.
void compute_layout(LayoutNode& root, Size viewport, float rem_size = 16.f);
// Lays a tree out at an origin with a border-box width and, when given, height (else its content
// height); returns the used height. Rows of virtual lists and floating layers are laid out so.
float compute_layout_in(LayoutNode& root, Point origin, float width, std::optional<float> height,
                        float rem_size = 16.f);
// The size a floating root takes in the space available: its max-content width (within its
// min/max) up to the available width, and its height at that width up to the available height.
Size fit_layout_root(LayoutNode& root, Size available, float rem_size = 16.f);

}  // namespace vy::ui
