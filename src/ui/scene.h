// A frame's painting as a list of primitives in paint order. Clip and opacity are stacks, balanced
// by the painter of each element. Opacity is mostly folded into the primitives' colours; an opacity
// push composites a subtree whose parts overlap as one layer.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/text.h"

namespace vy::ui {

struct QuadPrim {
  Bounds bounds;
  std::optional<Rgba> background;
  Edges<float> border_widths;
  Rgba border_color;
  Corners radii;
  friend bool operator==(const QuadPrim&, const QuadPrim&) = default;
};
struct ShadowPrim {
  Bounds bounds;  // the box casting the shadow
  Corners radii;
  BoxShadow shadow;
  friend bool operator==(const ShadowPrim&, const ShadowPrim&) = default;
};
// Bytes [start, end) of a shaped line, their left edge at origin.x. Equal primitives paint the same
// pixels: a text's line compares by identity (a shaped line never changes).
struct TextPrim {
  Point origin;  // top-left of the line box
  float line_height = 0;
  std::shared_ptr<ShapedLine> line;
  std::size_t start = 0, end = 0;
  std::optional<Rgba> color;  // paints every run in this colour (plain text in the style's colour)
  float opacity = 1;
  friend bool operator==(const TextPrim&, const TextPrim&) = default;
};
struct SvgPrim {
  Bounds bounds;
  std::shared_ptr<const std::string> bytes;  // SVG document
  std::string key;                           // cache key (asset path)
  Rgba color;                                // replaces "currentColor"; its alpha fades the icon
  friend bool operator==(const SvgPrim&, const SvgPrim&) = default;
};
struct ImagePrim {
  Bounds bounds;
  std::shared_ptr<const std::string> bytes;  // PNG / JPEG
  std::string key;
  Corners radii;
  float opacity = 1;
  friend bool operator==(const ImagePrim&, const ImagePrim&) = default;
};
struct LinePrim {
  Point from, to;
  float width = 1;
  Rgba color;
  friend bool operator==(const LinePrim&, const LinePrim&) = default;
};
struct PushClipPrim {
  Bounds bounds;
  Corners radii;
  friend bool operator==(const PushClipPrim&, const PushClipPrim&) = default;
};
struct PopClipPrim {
  friend bool operator==(const PopClipPrim&, const PopClipPrim&) = default;
};
// The subtree up to the matching pop is composited as one layer, as CSS opacity does; bounds cover
// everything the subtree may paint.
struct PushOpacityPrim {
  float opacity = 1;
  Bounds bounds;
  friend bool operator==(const PushOpacityPrim&, const PushOpacityPrim&) = default;
};
struct PopOpacityPrim {
  friend bool operator==(const PopOpacityPrim&, const PopOpacityPrim&) = default;
};

using Primitive = std::variant<QuadPrim, ShadowPrim, TextPrim, SvgPrim, ImagePrim, LinePrim,
                               PushClipPrim, PopClipPrim, PushOpacityPrim, PopOpacityPrim>;

struct Scene {
  std::vector<Primitive> primitives;
  void clear() { primitives.clear(); }
  template <class P>
  void add(P&& p) {
    primitives.emplace_back(std::in_place_type<std::decay_t<P>>, std::forward<P>(p));
  }
};

}  // namespace vy::ui
