// Element style: the layout part (layout.h) plus what painting and text need.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/layout.h"

namespace vy::ui {

enum class Cursor {
  Arrow,
  PointingHand,
  IBeam,
  ResizeColumn,  // splitters between columns and rows
  ResizeRow,
  ResizeLeftRight,  // window edges and corners
  ResizeUpDown,
  ResizeUpLeftDownRight,
  ResizeUpRightDownLeft,
};

struct BoxShadow {
  Rgba color;
  Point offset;
  float blur = 0;
  float spread = 0;  // may be negative
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

// Text properties; unset fields inherit from the parent element.
struct TextStyleRefinement {
  std::optional<std::string> family;
  std::optional<Length> size;  // px or rems
  std::optional<int> weight;   // 400 normal, 500, 600, 700 bold
  std::optional<Rgba> color;
  std::optional<Length> line_height;  // px, rems, or a percent of the font size
  std::optional<bool> italic;
  // Text never wraps: it keeps its natural width and overflows its box (code lines).
  std::optional<bool> no_wrap;
  // Text stays on one line and, where its box is narrower, ends in "…" at the box's edge.
  std::optional<bool> truncate;
};

struct TextStyle {
  std::string family = "DejaVu Sans";
  Length size = px(14);
  int weight = 400;
  Rgba color = black();
  Length line_height = pct(130);
  bool italic = false;
  bool no_wrap = false;
  bool truncate = false;

  void refine(const TextStyleRefinement& r);
  float font_px(float rem) const { return size.resolve(std::nullopt, rem).value_or(14.f); }
  float line_height_px(float rem) const {
    return line_height.resolve(font_px(rem), rem).value_or(font_px(rem) * 1.3f);
  }
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

inline void TextStyle::refine(const TextStyleRefinement& r) {
  if (r.family) family = *r.family;
  if (r.size) size = *r.size;
  if (r.weight) weight = *r.weight;
  if (r.color) color = *r.color;
  if (r.line_height) line_height = *r.line_height;
  if (r.italic) italic = *r.italic;
  if (r.no_wrap) no_wrap = *r.no_wrap;
  if (r.truncate) truncate = *r.truncate;
}

// Colours that a hover style may change.
struct HoverStyle {
  std::optional<Rgba> background;
  std::optional<Rgba> border_color;
  std::optional<Rgba> text_color;
  std::optional<float> opacity;
};

struct Style {
  LayoutStyle layout;
  std::optional<Rgba> background;
  Rgba border_color = transparent_black();
  Corners radii;
  std::vector<BoxShadow> shadows;
  float opacity = 1.f;
  TextStyleRefinement text;
  std::optional<Cursor> cursor;
  std::optional<HoverStyle> hover;
};

}  // namespace vy::ui
