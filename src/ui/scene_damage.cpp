#include "ui/scene_damage.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace vy::ui {
namespace {

// More rectangles than this are painted as their bounding box: clipping to many costs more than
// the pixels between them.
constexpr std::size_t kMaxRects = 8;

Bounds from_edges(float left, float top, float right, float bottom) {
  return {{left, top}, {std::max(0.f, right - left), std::max(0.f, bottom - top)}};
}

Bounds inflated(const Bounds& b, float dx, float dy) {
  return from_edges(b.left() - dx, b.top() - dy, b.right() + dx, b.bottom() + dy);
}

// Out to whole pixels, one more on each side for antialiasing.
Bounds whole_pixels(const Bounds& b) {
  return from_edges(std::floor(b.left()) - 1, std::floor(b.top()) - 1, std::ceil(b.right()) + 1,
                    std::ceil(b.bottom()) + 1);
}

Bounds rounded_out(const Bounds& b) {
  return from_edges(std::floor(b.left()), std::floor(b.top()), std::ceil(b.right()),
                    std::ceil(b.bottom()));
}

Bounds united(const Bounds& a, const Bounds& b) {
  return from_edges(std::min(a.left(), b.left()), std::min(a.top(), b.top()),
                    std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
}

bool is_marker(const Primitive& p) {
  return std::holds_alternative<PushClipPrim>(p) || std::holds_alternative<PopClipPrim>(p) ||
         std::holds_alternative<PushOpacityPrim>(p) || std::holds_alternative<PopOpacityPrim>(p);
}

// The clips and layers open before a position of a scene, and where its primitives between two
// positions paint.
struct Walk {
  std::vector<std::size_t> open;  // indices of the push markers open at `until`
  std::vector<Bounds> areas;      // of the primitives in [from, until), clipped
};

Walk walk(const Scene& scene, std::size_t from, std::size_t until, const Bounds& viewport) {
  Walk out;
  std::vector<Bounds> clips{viewport};
  for (std::size_t i = 0; i < until; ++i) {
    const Primitive& p = scene.primitives[i];
    if (const auto* clip = std::get_if<PushClipPrim>(&p)) {
      out.open.push_back(i);
      clips.push_back(clips.back().intersect(clip->bounds));
    } else if (std::holds_alternative<PushOpacityPrim>(p)) {
      out.open.push_back(i);
      clips.push_back(clips.back());
    } else if (std::holds_alternative<PopClipPrim>(p) ||
               std::holds_alternative<PopOpacityPrim>(p)) {
      if (!out.open.empty()) out.open.pop_back();
      if (clips.size() > 1) clips.pop_back();
    } else if (i >= from) {
      if (const std::optional<Bounds> area = painted_area(p)) {
        const Bounds seen = area->intersect(clips.back());
        if (!seen.empty()) out.areas.push_back(seen);
      }
    }
  }
  return out;
}

bool same_open(const Scene& a, const std::vector<std::size_t>& in_a, const Scene& b,
               const std::vector<std::size_t>& in_b) {
  if (in_a.size() != in_b.size()) return false;
  for (std::size_t i = 0; i < in_a.size(); ++i) {
    if (a.primitives[in_a[i]] != b.primitives[in_b[i]]) return false;
  }
  return true;
}

// How many clips and layers are open before each position of the scene (and after its end).
std::vector<std::size_t> depths(const Scene& scene) {
  std::vector<std::size_t> out(scene.primitives.size() + 1, 0);
  std::size_t depth = 0;
  for (std::size_t i = 0; i < scene.primitives.size(); ++i) {
    out[i] = depth;
    const Primitive& p = scene.primitives[i];
    if (std::holds_alternative<PushClipPrim>(p) || std::holds_alternative<PushOpacityPrim>(p)) {
      ++depth;
    } else if ((std::holds_alternative<PopClipPrim>(p) ||
                std::holds_alternative<PopOpacityPrim>(p)) &&
               depth > 0) {
      --depth;
    }
  }
  out.back() = depth;
  return out;
}

std::vector<Bounds> merged(std::vector<Bounds> rects) {
  // Overlapping rectangles become one until none overlap.
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < rects.size() && !changed; ++i) {
      for (std::size_t j = i + 1; j < rects.size(); ++j) {
        if (!rects[i].overlaps(rects[j])) continue;
        rects[i] = united(rects[i], rects[j]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
        changed = true;
        break;
      }
    }
  }
  if (rects.size() > kMaxRects) {
    Bounds all = rects.front();
    for (const Bounds& r : rects) all = united(all, r);
    rects.assign(1, all);
  }
  return rects;
}

}  // namespace

std::optional<Bounds> painted_area(const Primitive& primitive) {
  return std::visit(
      [](const auto& v) -> std::optional<Bounds> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, QuadPrim>) {
          return whole_pixels(v.bounds);
        } else if constexpr (std::is_same_v<T, ShadowPrim>) {
          const float reach = std::abs(v.shadow.spread) + 3 * v.shadow.blur + 2;
          Bounds cast = v.bounds;
          cast.origin = cast.origin + v.shadow.offset;
          return whole_pixels(united(inflated(cast, reach, reach), v.bounds));
        } else if constexpr (std::is_same_v<T, TextPrim>) {
          if (!v.line) return std::nullopt;
          // Backgrounds fill the line box; glyphs are centred in it and may overhang their
          // advances and the font's ascent and descent: a font size's margin takes them in.
          const float size = std::max(v.line->font_size(), v.line_height);
          const float width = v.line->x_for_index(v.end) - v.line->x_for_index(v.start);
          const Bounds box{v.origin, {std::max(0.f, width), v.line_height}};
          return whole_pixels(inflated(box, size, size / 2));
        } else if constexpr (std::is_same_v<T, SvgPrim> || std::is_same_v<T, ImagePrim>) {
          return whole_pixels(v.bounds);
        } else if constexpr (std::is_same_v<T, LinePrim>) {
          const float half = v.width / 2 + 1;
          return whole_pixels(
              from_edges(std::min(v.from.x, v.to.x) - half, std::min(v.from.y, v.to.y) - half,
                         std::max(v.from.x, v.to.x) + half, std::max(v.from.y, v.to.y) + half));
        } else {
          return std::nullopt;
        }
      },
      primitive);
}

bool meets_damage(const Primitive& primitive, std::span<const Bounds> damage) {
  const std::optional<Bounds> area = painted_area(primitive);
  if (!area) return is_marker(primitive);
  for (const Bounds& rect : damage) {
    if (area->overlaps(rect)) return true;
  }
  return false;
}

std::vector<Bounds> scene_damage(const Scene& before, const Scene& after, Size viewport) {
  const Bounds screen{{0, 0}, viewport};
  const std::vector<Primitive>& a = before.primitives;
  const std::vector<Primitive>& b = after.primitives;
  const std::size_t shorter = std::min(a.size(), b.size());
  std::size_t prefix = 0;
  while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  Walk in_a = walk(before, prefix, a.size() - suffix, screen);
  Walk in_b = walk(after, prefix, b.size() - suffix, screen);
  if (!same_open(before, in_a.open, after, in_b.open)) {
    // The matched end lies inside a clip or layer that changed: keep only the part of it that
    // starts outside every clip and layer in both scenes.
    const std::vector<std::size_t> depth_a = depths(before);
    const std::vector<std::size_t> depth_b = depths(after);
    while (suffix > 0 && (depth_a[a.size() - suffix] != 0 || depth_b[b.size() - suffix] != 0))
      --suffix;
    in_a = walk(before, prefix, a.size() - suffix, screen);
    in_b = walk(after, prefix, b.size() - suffix, screen);
  }
  std::vector<Bounds> rects = std::move(in_a.areas);
  rects.insert(rects.end(), in_b.areas.begin(), in_b.areas.end());
  for (Bounds& r : rects) r = rounded_out(r).intersect(screen);
  std::erase_if(rects, [](const Bounds& r) { return r.empty(); });
  if (rects.empty()) return rects;
  return merged(std::move(rects));
}

}  // namespace vy::ui
