// Logical-pixel geometry shared by layout, painting and input.
#pragma once

#include <algorithm>

namespace vy::ui {

struct Point {
  float x = 0;
  float y = 0;
  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend bool operator==(Point, Point) = default;
};

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(Size, Size) = default;
};

struct Bounds {
  Point origin;
  Size size;

  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  // Left and top edges are inside, right and bottom edges outside.
  bool contains(Point p) const {
    // Half-open on both axes: with boxes spanning x 0 to 10 and 10 to 20, a point at x 10 falls in
    // the second alone.
    return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
  }
  Bounds intersect(const Bounds& o) const {
    float l = std::max(left(), o.left()), t = std::max(top(), o.top());
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    // Boxes that miss each other give r below l; clamping turns that into a zero size, which
    // empty() reports. For spans 0 to 10 and 15 to 20, l is 15 and r is 10, so the width is 0, not
    // -5.
    return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
  }
  bool empty() const { return size.width <= 0 || size.height <= 0; }
  // Whether the two share some area (boxes that only touch do not).
  bool overlaps(const Bounds& o) const { return !intersect(o).empty(); }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

template <class T>
struct Edges {
  T top{}, right{}, bottom{}, left{};
  friend bool operator==(const Edges&, const Edges&) = default;
};

enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

struct Corners {
  // Clockwise from the top left, whereas Corner lists BottomLeft before BottomRight: a Corner
  // value used as an index in this order would swap the bottom two.
  float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
  bool any() const { return top_left > 0 || top_right > 0 || bottom_right > 0 || bottom_left > 0; }
  friend bool operator==(const Corners&, const Corners&) = default;
};

}  // namespace vy::ui
