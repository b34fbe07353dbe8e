// Our flexbox engine. It implements this subset of CSS flexbox:
//  - display flex (every node is a flex container; leaves may have a measure function instead);
//  - flex-direction row | column; flex-wrap nowrap | wrap (lines packed at the start, row/column
//  gaps);
//  - flex-grow, flex-shrink (weighted by basis), flex-basis (auto | px | rem | %);
//  - width/height/min/max in px, rem or % (percent of the parent's content box; an unknown base
//    makes a percent size auto and a percent min/max ignored);
//  - automatic minimum size of flex items = min-content size along the main axis (text: its
//    longest unbreakable piece), 0 for overflow-hidden/scroll items; min 0 lifts it;
//  - padding, border widths and margins per side (no auto margins, no negative margins);
//  - justify-content start | end | center | space-between | space-around;
//  - align-items / align-self start | end | center | stretch (default stretch);
//  - position relative (offset by insets after layout) and absolute (against the parent's padding
//    box; a pair of insets sizes the box when its size is auto);
//  - box-sizing border-box everywhere.
// Not implemented: order, baseline alignment, align-content other than start, aspect ratio,
// auto margins, writing modes, intrinsic sizing keywords.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "ui/geometry.h"
#include "ui/length.h"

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
};

struct MeasureRequest {
  std::optional<float> width;  // a definite content width to fit into, or nothing for max-content
  bool min_content = false;    // the narrowest width without overflow (longest unbreakable piece)
};

// Content size of a leaf (text, custom element), excluding padding and border.
using MeasureFn = std::function<Size(const MeasureRequest&)>;

struct LayoutNode {
  LayoutStyle style;
  std::vector<LayoutNode*> children;
  MeasureFn measure;
  // Output: the border box in window coordinates (relative offsets applied) and, for scroll
  // containers, the height and width of the content.
  Bounds bounds;
  Size content_size;
  // Scroll containers: called once the content size is known, before children are placed; returns
  // the scroll offset (positive, from the top-left) to shift the children by.
  std::function<Point(Size content, Size viewport)> resolve_scroll;

  // Engine caches, valid for one compute_layout call.
  struct CacheEntry {
    float width;
    std::optional<float> height;
    float result;
  };
  std::vector<CacheEntry> height_cache;
  std::optional<float> min_width_cache, max_width_cache;
};

// Lays the tree out in a viewport; the root's auto size fills the viewport.
void compute_layout(LayoutNode& root, Size viewport, float rem_size = 16.f);

}  // namespace vy::ui
