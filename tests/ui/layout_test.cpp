/*
 * Runs compute_layout on small trees of LayoutNode and compares the resulting boxes with ones
 * worked out by hand. Most of it is a table: a Case describes a root, its children and their
 * expected boxes, build() turns that into linked nodes, and check() walks both trees side by side.
 * The tests at the end link their nodes themselves to look at scrolling and at content measured
 * only when in view. Expected boxes are in the coordinates of the whole layout, not relative to
 * the parent.
 */
#include "ui/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>

using namespace vy::ui;

namespace {

// A tree of nodes described in place; `expect` is the border box the engine must produce.
struct Case {
  // Also becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  std::string name;
  LayoutStyle root;
  // The two last fields have defaults so that most rows can stop after the box; a row with kids
  // but no leaf has to write std::nullopt in between.
  struct Child {
    LayoutStyle style;
    Bounds expect;
    std::optional<Size> leaf = std::nullopt;  // content size of a fixed-size leaf
    std::vector<Child> kids = {};
  };
  std::vector<Child> children;
  // The 400 and 300 behind most of the expected boxes; a row that needs another size gives it
  // last.
  Size viewport{400, 300};
};

// An untouched LayoutStyle already lays its children out in a row.
LayoutStyle row() {
  return {};
}
LayoutStyle col() {
  LayoutStyle s;
  s.direction = FlexDirection::Column;
  return s;
}
// Edits a copy of the style and returns it, so that a table row can change a few fields within one
// expression.
template <class F>
LayoutStyle with(LayoutStyle s, F f) {
  f(s);
  return s;
}
LayoutStyle wh(float w, float h) {
  LayoutStyle s;
  s.width = px(w);
  s.height = px(h);
  return s;
}
// Two panes in a row of the width that goes below 580 px: a main pane of at least 320 and a
// side pane of 320, no narrower than 260, taking 40 % of the height once below the main one.
LayoutStyle panes(float width) {
  LayoutStyle s;
  s.width = px(width);
  // 580 is the sum of the two least widths, 320 + 260: below it the panes cannot stand side by
  // side.
  s.column_below = 580;
  return s;
}
// Starts from nothing and grows into what its neighbour leaves, but never under 320 px while
// beside it.
LayoutStyle main_pane() {
  LayoutStyle s;
  s.grow = 1;
  s.basis = pct(0);
  s.min_width = px(320);
  return s;
}
// At a width of 600 the main pane is held at 320, so this one narrows from 320 to 280. At 500 they
// stack: 40 % of the height of 300 is 120, and with a gap of 10 the main pane gets 170.
LayoutStyle side_pane() {
  LayoutStyle s;
  s.basis = px(320);
  s.stacked_basis = pct(40);
  s.min_width = px(260);
  return s;
}
Bounds B(float x, float y, float w, float h) {
  return {{x, y}, {w, h}};
}

// Builds the nodes depth first and links each one to its parent by address. The pool is a deque
// because adding at its end leaves earlier elements where they are; a vector would move them and
// break the links. The pool has to outlive every use of the tree.
void build(std::deque<LayoutNode>& pool, LayoutNode& parent, const std::vector<Case::Child>& kids) {
  for (const auto& k : kids) {
    pool.emplace_back();
    LayoutNode& n = pool.back();
    n.style = k.style;
    if (k.leaf) {
      // Copied so that the measuring function does not depend on the table row it came from.
      Size content = *k.leaf;
      n.measure = [content](const MeasureRequest& r) {
        // Wraps like text: 10-px pieces, at most the available width.
        if (r.min_content) return Size{10, 10};
        if (r.width && *r.width < content.width) {
          // Rounds the width down to whole pieces but never under one, which also keeps the
          // division below away from zero: 95 becomes 90, and 5 becomes 10.
          float per_line = std::max(10.f, std::floor(*r.width / 10) * 10);
          // A last, partly filled line counts in full: 250 px of content at 100 px a line needs 3
          // lines, so a height of 10 becomes 30.
          float lines = std::ceil(content.width / per_line);
          return Size{per_line, content.height * lines};
        }
        return content;
      };
    }
    parent.children.push_back(&n);
    build(pool, n, k.kids);
  }
}

// Compares the children of n with the expected ones and then descends. The root's own box is not
// compared.
void check(const LayoutNode& n, const std::vector<Case::Child>& kids, const std::string& path) {
  // Stops this level before the loop could index a child that is not there.
  ASSERT_EQ(n.children.size(), kids.size());
  for (size_t i = 0; i < kids.size(); ++i) {
    const Bounds& got = n.children[i]->bounds;
    const Bounds& want = kids[i].expect;
    // Names the box by its position in the tree, such as "margins/0", since a failure in here
    // would otherwise not say which box was wrong.
    std::string where = path + "/" + std::to_string(i);
    // The tolerance allows for fractions such as a third of 200 px.
    EXPECT_NEAR(got.left(), want.left(), 0.01) << where;
    EXPECT_NEAR(got.top(), want.top(), 0.01) << where;
    EXPECT_NEAR(got.size.width, want.size.width, 0.01) << where;
    EXPECT_NEAR(got.size.height, want.size.height, 0.01) << where;
    check(*n.children[i], kids[i].kids, where);
  }
}

}  // namespace

class FlexLayout : public ::testing::TestWithParam<Case> {};

TEST_P(FlexLayout, ProducesExpectedBoxes) {
  const Case& c = GetParam();
  // Owns the nodes below the root until the check is done.
  std::deque<LayoutNode> pool;
  LayoutNode root;
  root.style = c.root;
  build(pool, root, c.children);
  compute_layout(root, c.viewport);
  check(root, c.children, c.name);
}

// Each row holds a name, the root's style, the children and, if needed, a viewport. Many boxes are
// 300 high only because a child without a height is stretched across a row.
static const Case kCases[] = {
    {"fixed_then_grow",
     row(),
     {{wh(100, 50), B(0, 0, 100, 50)},
      {with(row(), [](auto& s) { s.grow = 1; }), B(100, 0, 300, 300)}}},
    {"flex_1_ignores_content",
     row(),
     {{with(row(),
            [](auto& s) {
              // With a basis of 0 the whole 300 px are shared out equally, 100 each, although the
              // first child's content is 250 wide.
              s.grow = 1;
              s.basis = pct(0);
            }),
       B(0, 0, 100, 300), Size{250, 10}},
      {with(row(),
            [](auto& s) {
              s.grow = 1;
              s.basis = pct(0);
            }),
       B(100, 0, 100, 300)},
      {with(row(),
            [](auto& s) {
              s.grow = 1;
              s.basis = pct(0);
            }),
       B(200, 0, 100, 300)}},
     {300, 300}},
    {"shrink_weighted_by_basis",
     with(row(), [](auto& s) { s.width = px(200); }),
     {{with(row(),
            [](auto& s) {
              // Two bases of 150 exceed the 200 px by 100; being equal, they give up 50 each.
              s.width = px(150);
              s.min_width = px(0);
            }),
       B(0, 0, 100, 300)},
      {with(row(),
            [](auto& s) {
              s.width = px(150);
              s.min_width = px(0);
            }),
       B(100, 0, 100, 300)}}},
    {"shrink_0_keeps_size",
     with(row(), [](auto& s) { s.width = px(200); }),
     {{with(row(),
            [](auto& s) {
              // This child refuses to shrink, so the other one bears the whole 100 px excess and
              // ends at 50.
              s.width = px(150);
              s.shrink = 0;
            }),
       B(0, 0, 150, 300)},
      {with(row(),
            [](auto& s) {
              s.width = px(150);
              s.min_width = px(0);
            }),
       B(150, 0, 50, 300)}}},
    {"max_width_freezes_and_redistributes",
     row(),
     {{with(row(),
            [](auto& s) {
              // An equal share would be 200, but the limit stops this child at 50 and the other
              // one receives the remaining 350.
              s.grow = 1;
              s.max_width = px(50);
            }),
       B(0, 0, 50, 300)},
      {with(row(), [](auto& s) { s.grow = 1; }), B(50, 0, 350, 300)}}},
    {"auto_min_width_keeps_content",
     with(row(), [](auto& s) { s.width = px(100); }),
     {{with(row(), [](auto& s) { s.shrink = 1; }), B(0, 0, 10, 300), Size{120, 10}},
      {with(row(), [](auto& s) { s.width = px(120); }), B(10, 0, 120, 300)}}},
    {"min_0_lets_item_shrink_below_content",
     with(row(), [](auto& s) { s.width = px(100); }),
     {{with(row(),
            [](auto& s) {
              // 240 px in a box of 100 is 140 too many, 70 for each child. A least width of 0 is
              // what allows them down to 50.
              s.width = px(120);
              s.min_width = px(0);
            }),
       B(0, 0, 50, 300)},
      {with(row(),
            [](auto& s) {
              s.width = px(120);
              s.min_width = px(0);
            }),
       B(50, 0, 50, 300)}}},
    {"wrap_with_gaps",
     with(row(),
          [](auto& s) {
            // Two items and their gap take 210 of the 250 px; a third would need 320 and starts a
            // new line. Lines follow each other every 20 + 10 px.
            s.wrap = FlexWrap::Wrap;
            s.width = px(250);
            s.row_gap = px(10);
            s.column_gap = px(10);
            s.align_items = Align::Start;
          }),
     {{wh(100, 20), B(0, 0, 100, 20)},
      {wh(100, 20), B(110, 0, 100, 20)},
      {wh(100, 20), B(0, 30, 100, 20)},
      {wh(100, 20), B(110, 30, 100, 20)},
      {wh(100, 20), B(0, 60, 100, 20)}}},
    {"padding_and_percent_width",
     with(col(),
          [](auto& s) {
            s.padding = {px(10), px(10), px(10), px(10)};
          }),
     {{with(row(),
            [](auto& s) {
              // The percentage is taken of the space inside the padding: 400 - 2 * 10 = 380.
              s.width = pct(100);
              s.height = px(50);
            }),
       B(10, 10, 380, 50)}}},
    {"percent_sizes",
     row(),
     {{with(row(),
            [](auto& s) {
              // Half of 400 and a quarter of 300.
              s.width = pct(50);
              s.height = pct(25);
            }),
       B(0, 0, 200, 75)}}},
    {"absolute_with_insets",
     row(),
     {{with(wh(50, 50),
            [](auto& s) {
              // Placed from the right edge: 400 - 20 - 50 = 330.
              s.position = Position::Absolute;
              s.inset.top = px(10);
              s.inset.right = px(20);
            }),
       B(330, 10, 50, 50)}}},
    {"absolute_sized_by_insets_with_full_height_child",
     row(),
     {{with(col(),
            [](auto& s) {
              s.position = Position::Absolute;
              // The order is top, right, bottom, left. With no size given the insets decide it:
              // 400 - 40 - 20 = 340 wide and 300 - 10 - 30 = 260 high, and the child's full height
              // is taken from that 260.
              s.inset = {px(10), px(20), px(30), px(40)};
            }),
       B(40, 10, 340, 260),
       std::nullopt,
       {{with(row(), [](auto& s) { s.height = pct(100); }), B(40, 10, 340, 260)}}}}},
    {"column_centered",
     with(col(),
          [](auto& s) {
            // Half of the free space on each axis: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
            s.justify = Justify::Center;
            s.align_items = Align::Center;
          }),
     {{wh(100, 50), B(150, 125, 100, 50)}}},
    {"space_between",
     with(row(),
          [](auto& s) {
            // Three boxes of 50 leave 150 px, split into two gaps of 75, so they start at 0, 125
            // and 250.
            s.width = px(300);
            s.justify = Justify::SpaceBetween;
          }),
     {{wh(50, 10), B(0, 0, 50, 10)},
      {wh(50, 10), B(125, 0, 50, 10)},
      {wh(50, 10), B(250, 0, 50, 10)}}},
    {"zero_width_placeholder",
     row(),
     {{wh(0, 0), B(0, 0, 0, 0)}, {with(row(), [](auto& s) { s.grow = 1; }), B(0, 0, 400, 300)}}},
    {"auto_height_column_with_gap_and_padding",
     with(col(), [](auto& s) { s.align_items = Align::Start; }),
     {{with(col(),
            [](auto& s) {
              // The height comes from the contents: 4 + 20 + 5 + 30 + 4 = 63, and the second child
              // starts at 4 + 20 + 5 = 29.
              s.row_gap = px(5);
              s.padding = {px(4), px(4), px(4), px(4)};
            }),
       B(0, 0, 108, 63),
       std::nullopt,
       {{wh(100, 20), B(4, 4, 100, 20)}, {wh(100, 30), B(4, 29, 100, 30)}}}}},
    {"text_leaf_wraps_at_box_width",
     with(col(), [](auto& s) { s.width = px(100); }),
     {{row(), B(0, 0, 100, 30), Size{250, 10}}}},
    {"margins",
     row(),
     {{with(row(),
            [](auto& s) {
              s.width = px(50);
              // The margins also come off the stretched height: 300 - 10 - 10 = 280.
              s.margin = {px(10), px(10), px(10), px(10)};
            }),
       B(10, 10, 50, 280)}}},
    {"relative_offset",
     row(),
     {{with(wh(50, 50),
            [](auto& s) {
              // For a box in the flow an inset only shifts it from its normal place.
              s.inset.left = px(5);
              s.inset.top = px(7);
            }),
       B(5, 7, 50, 50)}}},
    {"max_height_container_limits_flex_1_scroller",
     with(col(), [](auto& s) { s.align_items = Align::Start; }),
     {{with(col(),
            [](auto& s) {
              s.width = px(200);
              // The height is automatic but capped at 100. The sharing has to happen inside that
              // cap: the header keeps 20 and the scroller gets 80.
              s.max_height = px(100);
            }),
       B(0, 0, 200, 100),
       std::nullopt,
       {{wh(200, 20), B(0, 0, 200, 20)},
        {with(col(),
              [](auto& s) {
                s.grow = 1;
                s.shrink = 1;
                s.basis = pct(0);
                // Lets the scroller be lower than its 500 px of content, which keeps its full
                // height and runs out of the box.
                s.min_height = px(0);
                s.overflow_y = Overflow::Scroll;
              }),
         B(0, 20, 200, 80),
         std::nullopt,
         {{with(wh(200, 500), [](auto& s) { s.shrink = 0; }), B(0, 20, 200, 500)}}}}}}},
    {"auto_margin_pushes_to_the_end_of_a_row",
     row(),
     {{wh(50, 20), B(0, 0, 50, 20)},
      {with(wh(50, 20), [](auto& s) { s.margin.left = auto_length(); }), B(350, 0, 50, 20)}}},
    {"auto_margins_share_the_free_space_and_override_justify",
     with(row(), [](auto& s) { s.justify = Justify::End; }),
     // 200 px free over three auto margins.
     {{with(wh(100, 20), [](auto& s) { s.margin.left = s.margin.right = auto_length(); }),
       B(200.f / 3, 0, 100, 20)},
      {with(wh(100, 20), [](auto& s) { s.margin.left = auto_length(); }), B(300, 0, 100, 20)}}},
    {"cross_axis_auto_margins_centre_instead_of_stretching",
     with(row(), [](auto& s) { s.height = px(100); }),
     {{with(row(),
            [](auto& s) {
              s.width = px(40);
              // Auto margins switch off the stretching: the box keeps its content's height of 10
              // and the free 90 px are halved, so its top is at 45.
              s.margin.top = s.margin.bottom = auto_length();
            }),
       B(0, 45, 40, 10), Size{40, 10}},
      {with(wh(40, 20), [](auto& s) { s.margin.top = auto_length(); }), B(40, 80, 40, 20)}}},
    {"auto_margins_centre_a_box_in_a_column",
     with(col(), [](auto& s) { s.height = px(300); }),
     {{with(wh(100, 50),
            [](auto& s) {
              // Free space is halved in both directions, across the column as well as along it.
              s.margin = {auto_length(), auto_length(), auto_length(), auto_length()};
            }),
       B(150, 125, 100, 50)}}},
    // A pane of 320 (no narrower than 260) beside one of at least 320: at 640 both fit, at 600
    // the pane narrows, below 580 it goes under the other and takes 40 % of the height.
    {"pane_narrows_beside_its_neighbour",
     panes(600),
     {{main_pane(), B(0, 0, 320, 300)}, {side_pane(), B(320, 0, 280, 300)}}},
    {"pane_goes_below_its_neighbour_when_both_do_not_fit",
     with(panes(500), [](auto& s) { s.row_gap = px(10); }),
     {{main_pane(), B(0, 0, 500, 170)}, {side_pane(), B(0, 180, 500, 120)}}},
    {"align_self_end_in_row",
     with(row(), [](auto& s) { s.height = px(100); }),
     {{with(wh(10, 10), [](auto& s) { s.align_self = Align::End; }), B(0, 90, 10, 10)}}},
};

// Puts the row's name into the test's name, as in Cases/FlexLayout.ProducesExpectedBoxes/margins,
// so one row can be run by itself.
INSTANTIATE_TEST_SUITE_P(Cases, FlexLayout, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

TEST(FlexLayoutScroll, ResolvedOffsetShiftsChildrenAndReportsContent) {
  LayoutNode root, a, b;
  root.style.direction = FlexDirection::Column;
  root.style.overflow_y = Overflow::Scroll;
  a.style.height = px(200);
  b.style.height = px(200);
  // Keeps both at 200 px; otherwise the column could shrink them to fit the 300 px and leave
  // nothing to scroll.
  a.style.shrink = b.style.shrink = 0;
  root.children = {&a, &b};
  // The state works both ways: the layout reads the offset from it and writes back the content
  // size, the viewport and the furthest offset.
  root.scroll = std::make_shared<ScrollState>();
  root.scroll_y = true;
  // Within the 100 px that can be scrolled, so it is used as it is and moves both children up by
  // 30.
  root.scroll->offset = {0, 30};
  compute_layout(root, {100, 300});
  EXPECT_FLOAT_EQ(root.scroll->content.height, 400);
  EXPECT_FLOAT_EQ(root.scroll->viewport.size.height, 300);
  EXPECT_FLOAT_EQ(root.scroll->max.height, 100);
  EXPECT_FLOAT_EQ(a.bounds.top(), -30);
  EXPECT_FLOAT_EQ(b.bounds.top(), 170);
}

// Lazy content: 40 × 40 cards, each holding a measured leaf, absolutely placed in a layer inside a
// 100 × 100 clipping box; the layer is shifted by a relative inset after its children are placed.
TEST(FlexLayoutLazyContent, ABoxOutOfViewIsMeasuredOnlyOnceItsFinalPlaceIsInView) {
  // One lazy box with its leaf, and a count of how often the leaf was measured.
  struct Card {
    LayoutNode box, leaf;
    int measured = 0;
  };
  // A deque, because the layer keeps pointers to the boxes and each measuring function refers to
  // its own card; adding another card must not move them.
  std::deque<Card> cards;
  LayoutNode root, clip, layer;
  // The clipping box is much smaller than the 400 px viewport, so a card can lie within the
  // viewport and still be out of view.
  clip.style.width = clip.style.height = px(100);
  clip.style.overflow_x = clip.style.overflow_y = Overflow::Hidden;
  layer.style.width = layer.style.height = px(100);
  root.children = {&clip};
  clip.children = {&layer};
  auto card = [&](float left, float top) -> Card& {
    Card& c = cards.emplace_back();
    c.box.style = wh(40, 40);
    c.box.style.position = Position::Absolute;
    c.box.style.inset.left = px(left);
    c.box.style.inset.top = px(top);
    c.box.style.lazy_content = true;
    c.box.style.padding.left = px(4);
    // Counts the calls and returns a fixed size; the number of calls within one layout is left
    // open, so the tests only tell zero from more.
    c.leaf.measure = [&c](const MeasureRequest&) {
      ++c.measured;
      return Size{20, 10};
    };
    c.box.children = {&c.leaf};
    layer.children.push_back(&c.box);
    return c;
  };
  // From 300 to 340 it is inside the viewport but well past the clipping edge at 100.
  Card& beyond = card(300, 0);
  Card& corner = card(80, 80);  // partly in view
  Card& inside = card(10, 10);

  compute_layout(root, {400, 400});
  EXPECT_EQ(beyond.measured, 0);
  EXPECT_TRUE(beyond.box.content_pending);
  EXPECT_EQ(beyond.box.bounds, (Bounds{{300, 0}, {40, 40}}));  // its own box is placed
  EXPECT_GT(corner.measured, 0);
  EXPECT_FALSE(corner.box.content_pending);
  // The box's corner at (80, 80) plus its left padding of 4.
  EXPECT_EQ(corner.leaf.bounds.origin, (Point{84, 80}));
  EXPECT_GT(inside.measured, 0);

  // Shifted into view only after its place was worked out.
  layer.style.inset.left = px(-250);
  // Lays out the same tree again, so the pending flags must change in both directions. The far
  // card now spans 300 - 250 = 50 to 90 and is in view, with its leaf at 54; the one at 10 moves
  // to -240.
  compute_layout(root, {400, 400});
  EXPECT_GT(beyond.measured, 0);
  EXPECT_FALSE(beyond.box.content_pending);
  EXPECT_EQ(beyond.leaf.bounds.origin, (Point{54, 0}));
  EXPECT_TRUE(inside.box.content_pending);  // now out of view on the left
}
