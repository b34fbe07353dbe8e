// Style builders shared by div, svg and img:
// div().flex_col().gap(px(8)).p(px(12)).bg(rgb(0x202020)). Builders consume the element: each
// returns it as an rvalue, so `auto d = div().flex();` moves.
#pragma once

#include <utility>

#include "ui/style.h"

namespace vy::ui {

template <class Self>
class Styled {
 public:
  Style& style() { return static_cast<Self&>(*this).style_ref(); }

#define VY_STYLE_SETTER(name, args, ...) \
  Self&& name args {                     \
    auto& s = style();                   \
    (void)s;                             \
    __VA_ARGS__;                         \
    return std::move(self());            \
  }

  // Flex container.
  VY_STYLE_SETTER(flex, (), s.layout.direction = FlexDirection::Row)
  VY_STYLE_SETTER(flex_row, (), s.layout.direction = FlexDirection::Row)
  VY_STYLE_SETTER(flex_col, (), s.layout.direction = FlexDirection::Column)
  VY_STYLE_SETTER(flex_wrap, (), s.layout.wrap = FlexWrap::Wrap)
  // A row that is laid out as a column while its content box is narrower than `width` px.
  VY_STYLE_SETTER(column_below, (float width), s.layout.column_below = width)
  VY_STYLE_SETTER(gap, (Length l), s.layout.row_gap = l; s.layout.column_gap = l)
  VY_STYLE_SETTER(gap_x, (Length l), s.layout.column_gap = l)
  VY_STYLE_SETTER(gap_y, (Length l), s.layout.row_gap = l)
  VY_STYLE_SETTER(justify_start, (), s.layout.justify = Justify::Start)
  VY_STYLE_SETTER(justify_end, (), s.layout.justify = Justify::End)
  VY_STYLE_SETTER(justify_center, (), s.layout.justify = Justify::Center)
  VY_STYLE_SETTER(justify_between, (), s.layout.justify = Justify::SpaceBetween)
  VY_STYLE_SETTER(justify_around, (), s.layout.justify = Justify::SpaceAround)
  VY_STYLE_SETTER(items_start, (), s.layout.align_items = Align::Start)
  VY_STYLE_SETTER(items_end, (), s.layout.align_items = Align::End)
  VY_STYLE_SETTER(items_center, (), s.layout.align_items = Align::Center)
  VY_STYLE_SETTER(items_stretch, (), s.layout.align_items = Align::Stretch)
  VY_STYLE_SETTER(self_start, (), s.layout.align_self = Align::Start)
  VY_STYLE_SETTER(self_end, (), s.layout.align_self = Align::End)
  VY_STYLE_SETTER(self_center, (), s.layout.align_self = Align::Center)
  VY_STYLE_SETTER(self_stretch, (), s.layout.align_self = Align::Stretch)
  // Flex item.
  VY_STYLE_SETTER(flex_grow, (float g = 1), s.layout.grow = g)
  VY_STYLE_SETTER(flex_shrink, (float f = 1), s.layout.shrink = f)
  VY_STYLE_SETTER(flex_shrink_0, (), s.layout.shrink = 0)
  VY_STYLE_SETTER(flex_basis, (Length l), s.layout.basis = l)
  // The basis while the parent row is laid out as a column (column_below).
  VY_STYLE_SETTER(stacked_basis, (Length l), s.layout.stacked_basis = l)
  // grow 1, shrink 1, basis 0%.
  VY_STYLE_SETTER(flex_1, (), s.layout.grow = 1; s.layout.shrink = 1; s.layout.basis = pct(0))
  VY_STYLE_SETTER(flex_none, (), s.layout.grow = 0; s.layout.shrink = 0)
  // Sizes.
  VY_STYLE_SETTER(w, (Length l), s.layout.width = l)
  VY_STYLE_SETTER(h, (Length l), s.layout.height = l)
  VY_STYLE_SETTER(size, (Length l), s.layout.width = l; s.layout.height = l)
  VY_STYLE_SETTER(w_full, (), s.layout.width = pct(100))
  VY_STYLE_SETTER(h_full, (), s.layout.height = pct(100))
  VY_STYLE_SETTER(size_full, (), s.layout.width = pct(100); s.layout.height = pct(100))
  VY_STYLE_SETTER(min_w, (Length l), s.layout.min_width = l)
  VY_STYLE_SETTER(min_h, (Length l), s.layout.min_height = l)
  VY_STYLE_SETTER(max_w, (Length l), s.layout.max_width = l)
  VY_STYLE_SETTER(max_h, (Length l), s.layout.max_height = l)
  // Padding and margin.
  VY_STYLE_SETTER(p, (Length l), s.layout.padding = {l, l, l, l})
  VY_STYLE_SETTER(p_x, (Length l), s.layout.padding.left = l; s.layout.padding.right = l)
  VY_STYLE_SETTER(p_y, (Length l), s.layout.padding.top = l; s.layout.padding.bottom = l)
  VY_STYLE_SETTER(p_t, (Length l), s.layout.padding.top = l)
  VY_STYLE_SETTER(p_r, (Length l), s.layout.padding.right = l)
  VY_STYLE_SETTER(p_b, (Length l), s.layout.padding.bottom = l)
  VY_STYLE_SETTER(p_l, (Length l), s.layout.padding.left = l)
  VY_STYLE_SETTER(m, (Length l), s.layout.margin = {l, l, l, l})
  VY_STYLE_SETTER(m_x, (Length l), s.layout.margin.left = l; s.layout.margin.right = l)
  VY_STYLE_SETTER(m_y, (Length l), s.layout.margin.top = l; s.layout.margin.bottom = l)
  VY_STYLE_SETTER(m_t, (Length l), s.layout.margin.top = l)
  VY_STYLE_SETTER(m_r, (Length l), s.layout.margin.right = l)
  VY_STYLE_SETTER(m_b, (Length l), s.layout.margin.bottom = l)
  VY_STYLE_SETTER(m_l, (Length l), s.layout.margin.left = l)
  // Auto margins take the free space of the line (layout.h): m_l_auto() pushes to the end.
  VY_STYLE_SETTER(m_auto, (),
                  s.layout.margin = {auto_length(), auto_length(), auto_length(), auto_length()})
  VY_STYLE_SETTER(m_x_auto, (), s.layout.margin.left = auto_length();
                  s.layout.margin.right = auto_length())
  VY_STYLE_SETTER(m_y_auto, (), s.layout.margin.top = auto_length();
                  s.layout.margin.bottom = auto_length())
  VY_STYLE_SETTER(m_l_auto, (), s.layout.margin.left = auto_length())
  VY_STYLE_SETTER(m_r_auto, (), s.layout.margin.right = auto_length())
  VY_STYLE_SETTER(m_t_auto, (), s.layout.margin.top = auto_length())
  VY_STYLE_SETTER(m_b_auto, (), s.layout.margin.bottom = auto_length())
  // Position.
  VY_STYLE_SETTER(relative, (), s.layout.position = Position::Relative)
  VY_STYLE_SETTER(absolute, (), s.layout.position = Position::Absolute)
  VY_STYLE_SETTER(top, (Length l), s.layout.inset.top = l)
  VY_STYLE_SETTER(right, (Length l), s.layout.inset.right = l)
  VY_STYLE_SETTER(bottom, (Length l), s.layout.inset.bottom = l)
  VY_STYLE_SETTER(left, (Length l), s.layout.inset.left = l)
  VY_STYLE_SETTER(inset, (Length l), s.layout.inset = {l, l, l, l})
  // The content stays inside the box, which has a definite size: while the box lies outside the
  // view its content is neither laid out nor painted, and takes no pointer input (layout.h).
  VY_STYLE_SETTER(lazy_content, (), s.layout.lazy_content = true)
  // Overflow.
  VY_STYLE_SETTER(overflow_hidden, (), s.layout.overflow_x = Overflow::Hidden;
                  s.layout.overflow_y = Overflow::Hidden)
  VY_STYLE_SETTER(overflow_x_hidden, (), s.layout.overflow_x = Overflow::Hidden)
  VY_STYLE_SETTER(overflow_y_hidden, (), s.layout.overflow_y = Overflow::Hidden)
  // Scrolls vertically, horizontally or both (needs an id or track_scroll); clips both axes. The
  // wheel scrolls vertically, a horizontal wheel or shift with the wheel horizontally.
  VY_STYLE_SETTER(overflow_scroll, (), s.layout.overflow_x = Overflow::Scroll;
                  s.layout.overflow_y = Overflow::Scroll)
  VY_STYLE_SETTER(overflow_y_scroll, (), s.layout.overflow_y = Overflow::Scroll;
                  if (s.layout.overflow_x == Overflow::Visible)
                      s.layout.overflow_x = Overflow::Hidden)
  VY_STYLE_SETTER(overflow_x_scroll, (), s.layout.overflow_x = Overflow::Scroll;
                  if (s.layout.overflow_y == Overflow::Visible)
                      s.layout.overflow_y = Overflow::Hidden)
  // Borders (px widths per side).
  VY_STYLE_SETTER(border, (float w = 1), s.layout.border = {w, w, w, w})
  VY_STYLE_SETTER(border_t, (float w = 1), s.layout.border.top = w)
  VY_STYLE_SETTER(border_r, (float w = 1), s.layout.border.right = w)
  VY_STYLE_SETTER(border_b, (float w = 1), s.layout.border.bottom = w)
  VY_STYLE_SETTER(border_l, (float w = 1), s.layout.border.left = w)
  VY_STYLE_SETTER(border_color, (Rgba c), s.border_color = c)
  // Corner radii; rounded(9999) makes a pill.
  VY_STYLE_SETTER(rounded, (float r), s.radii = {r, r, r, r})
  VY_STYLE_SETTER(rounded_t, (float r), s.radii.top_left = r; s.radii.top_right = r)
  VY_STYLE_SETTER(rounded_b, (float r), s.radii.bottom_left = r; s.radii.bottom_right = r)
  VY_STYLE_SETTER(rounded_l, (float r), s.radii.top_left = r; s.radii.bottom_left = r)
  VY_STYLE_SETTER(rounded_r, (float r), s.radii.top_right = r; s.radii.bottom_right = r)
  VY_STYLE_SETTER(rounded_corners, (Corners c), s.radii = c)
  // Paint.
  VY_STYLE_SETTER(bg, (Rgba c), s.background = c)
  VY_STYLE_SETTER(shadow, (std::vector<BoxShadow> list), s.shadows = std::move(list))
  VY_STYLE_SETTER(opacity, (float o), s.opacity = o)
  // Text, inherited by descendants.
  VY_STYLE_SETTER(font_family, (std::string f), s.text.family = std::move(f))
  VY_STYLE_SETTER(text_size, (Length l), s.text.size = l)
  VY_STYLE_SETTER(font_weight, (int w), s.text.weight = w)
  VY_STYLE_SETTER(text_color, (Rgba c), s.text.color = c)
  VY_STYLE_SETTER(line_height, (Length l), s.text.line_height = l)
  VY_STYLE_SETTER(italic, (), s.text.italic = true)
  // Text keeps its natural width instead of wrapping (lines of code in a two-axis scroller).
  VY_STYLE_SETTER(no_wrap, (), s.text.no_wrap = true)
  // One-line bars: the texts inside stay on one line and end in "…" where their box is narrower
  // than they are; the element may shrink below its texts (its minimum width is 0).
  VY_STYLE_SETTER(truncate, (), s.text.no_wrap = true; s.text.truncate = true;
                  s.layout.min_width = px(0))
  // Text wraps at its box's width again, where an ancestor keeps its texts on one line (a tip that
  // shows a one-line bar's cut text whole).
  VY_STYLE_SETTER(wrap, (), s.text.no_wrap = false; s.text.truncate = false)
  // Interaction.
  VY_STYLE_SETTER(cursor, (Cursor c), s.cursor = c)
  VY_STYLE_SETTER(cursor_pointer, (), s.cursor = Cursor::PointingHand)
  // Colours while the pointer is over the element (and not occluded).
  template <class F>
  Self&& hover(F f) {
    HoverStyle h = style().hover.value_or(HoverStyle{});
    f(h);
    style().hover = h;
    return std::move(self());
  }
#undef VY_STYLE_SETTER

 private:
  Self& self() {
    return static_cast<Self&>(*this);
  }
};

}  // namespace vy::ui
