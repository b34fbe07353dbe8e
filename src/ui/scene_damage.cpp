#include "ui/scene_damage.h"

#include <algorithm>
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

// One more pixel on each side for antialiasing.
Bounds antialiased(const Bounds& b) {
  return inflated(b, 1, 1);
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

bool is_pop(const Primitive& p) {
  return std::holds_alternative<PopClipPrim>(p) || std::holds_alternative<PopOpacityPrim>(p);
}

// The clips and layers open at `until` of a scene, and where the primitives picked before it
// paint.
struct Walk {
  std::vector<std::size_t> open;  // indices of the push markers open at `until`
  std::vector<Bounds> areas;      // of the picked primitives, clipped
};

// `picked(i)` tells whether primitive i counts.
template <class Picked>
Walk walk(const Scene& scene, std::size_t until, const Bounds& viewport, Picked picked) {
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
    } else if (is_pop(p)) {
      if (!out.open.empty()) out.open.pop_back();
      if (clips.size() > 1) clips.pop_back();
    } else if (picked(i)) {
      if (const std::optional<Bounds> area = painted_area(p)) {
        const Bounds seen = area->intersect(clips.back());
        if (!seen.empty()) out.areas.push_back(seen);
      }
    }
  }
  return out;
}

// How far ahead a run of primitives found in one scene only is looked for.
constexpr std::size_t kLookahead = 32;

// The primitives of [from, end_a) of `before` and [from, end_b) of `after` that may paint
// otherwise: the runs are matched in order, equal for equal, with a changed primitive, or a few
// found in one scene only, left out; every primitive left out counts. Nothing when a clip or layer
// marker would be left out (the primitives inside it would paint in another context).
struct Differences {
  std::vector<std::size_t> in_before, in_after;
};
std::optional<Differences> unmatched(const Scene& before, const Scene& after, std::size_t from,
                                     std::size_t end_a, std::size_t end_b) {
  const std::vector<Primitive>& a = before.primitives;
  const std::vector<Primitive>& b = after.primitives;
  Differences out;
  std::size_t i = from, j = from;
  while (i < end_a && j < end_b) {
    if (a[i] == b[j]) {
      ++i;
      ++j;
      continue;
    }
    // The nearest place where the scenes meet again after primitives only one of them has.
    std::size_t only_after = 0, only_before = 0;
    for (std::size_t k = 1; k <= kLookahead && !only_after && !only_before; ++k) {
      if (j + k < end_b && a[i] == b[j + k]) only_after = k;
      if (i + k < end_a && a[i + k] == b[j]) only_before = k;
    }
    std::size_t skip_a = 1, skip_b = 1;  // otherwise one changed primitive on each side
    if (only_after) {
      skip_a = 0;
      skip_b = only_after;
    } else if (only_before) {
      skip_a = only_before;
      skip_b = 0;
    }
    for (std::size_t k = 0; k < skip_a; ++k, ++i) {
      if (is_marker(a[i])) return std::nullopt;
      out.in_before.push_back(i);
    }
    for (std::size_t k = 0; k < skip_b; ++k, ++j) {
      if (is_marker(b[j])) return std::nullopt;
      out.in_after.push_back(j);
    }
  }
  for (; i < end_a; ++i) {
    if (is_marker(a[i])) return std::nullopt;
    out.in_before.push_back(i);
  }
  for (; j < end_b; ++j) {
    if (is_marker(b[j])) return std::nullopt;
    out.in_after.push_back(j);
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

Bounds bounding_box(const std::vector<Bounds>& rects) {
  Bounds all = rects.front();
  for (const Bounds& r : rects) all = united(all, r);
  return all;
}

std::vector<Bounds> merged(std::vector<Bounds> rects) {
  // Merging pairs costs the square of the count at least: a frame where many primitives changed
  // (a card dragged across its connectors, a scroll) paints their bounding box straight away.
  if (rects.size() > 4 * kMaxRects) return {bounding_box(rects)};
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
  if (rects.size() > kMaxRects) rects.assign(1, bounding_box(rects));
  return rects;
}

}  // namespace

namespace {

// Where the primitive may paint, before rounding out to whole pixels.
std::optional<Bounds> reach(const Primitive& primitive) {
  return std::visit(
      [](const auto& v) -> std::optional<Bounds> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, QuadPrim>) {
          // Fill, border and rounded corners, antialiased, touch only the pixels the box meets.
          return v.bounds;
        } else if constexpr (std::is_same_v<T, ShadowPrim>) {
          const float reach = std::abs(v.shadow.spread) + 3 * v.shadow.blur + 2;
          Bounds cast = v.bounds;
          cast.origin = cast.origin + v.shadow.offset;
          return antialiased(united(inflated(cast, reach, reach), v.bounds));
        } else if constexpr (std::is_same_v<T, TextPrim>) {
          if (!v.line) return std::nullopt;
          // Backgrounds fill the line box; glyphs are centred in it and may overhang their
          // advances and the font's ascent and descent: a font size's margin takes them in.
          const float size = std::max(v.line->font_size(), v.line_height);
          // A whole line (most texts) is as wide as the line, without asking where its ends lie.
          const bool whole = v.start == 0 && v.end >= v.line->text().size();
          const float width =
              whole ? v.line->width() : v.line->x_for_index(v.end) - v.line->x_for_index(v.start);
          const Bounds box{v.origin, {std::max(0.f, width), v.line_height}};
          // With the glyphs' ink known, its rows (the text centred in the line box, as painted)
          // instead of half a font size above and below the line box: a changed row then
          // damages only itself, not its neighbours. The ink is already out to whole pixels, so
          // the margin alone takes in the rounded baselines.
          if (const std::optional<ShapedLine::InkRows> ink = v.line->ink_rows()) {
            const float top =
                v.origin.y + (v.line_height - (v.line->ascent() + v.line->descent())) / 2;
            return from_edges(box.left() - size, top + ink->top - kGlyphInkMargin,
                              box.right() + size, top + ink->bottom + kGlyphInkMargin);
          }
          return antialiased(inflated(box, size, size / 2));
        } else if constexpr (std::is_same_v<T, SvgPrim> || std::is_same_v<T, ImagePrim>) {
          return antialiased(v.bounds);
        } else if constexpr (std::is_same_v<T, LinePrim>) {
          const float half = v.width / 2 + 1;
          return antialiased(
              from_edges(std::min(v.from.x, v.to.x) - half, std::min(v.from.y, v.to.y) - half,
                         std::max(v.from.x, v.to.x) + half, std::max(v.from.y, v.to.y) + half));
        } else {
          return std::nullopt;
        }
      },
      primitive);
}

}  // namespace

std::optional<Bounds> painted_area(const Primitive& primitive) {
  const std::optional<Bounds> area = reach(primitive);
  if (!area) return std::nullopt;
  return rounded_out(*area);
}

bool meets_damage(const Primitive& primitive, std::span<const Bounds> damage) {
  // Against whole pixels, the area rounded out meets a rectangle exactly when the area itself
  // does: no rounding for each primitive of every frame painted against damage.
  const std::optional<Bounds> area = reach(primitive);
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
  // Between the matched ends: matched again primitive for primitive where the scenes allow (a
  // changed row, a moved caret and a mark that came up damage just themselves), else everything.
  std::optional<Differences> differences;
  Walk in_a, in_b;
  const auto walk_to_suffix = [&] {
    const std::size_t end_a = a.size() - suffix;
    const std::size_t end_b = b.size() - suffix;
    differences = unmatched(before, after, prefix, end_a, end_b);
    const auto picked_in = [&](const std::vector<std::size_t>* picks) {
      return [&, picks](std::size_t i) {
        if (i < prefix) return false;
        return !differences || std::binary_search(picks->begin(), picks->end(), i);
      };
    };
    in_a = walk(before, end_a, screen, picked_in(differences ? &differences->in_before : nullptr));
    in_b = walk(after, end_b, screen, picked_in(differences ? &differences->in_after : nullptr));
  };
  walk_to_suffix();
  if (!same_open(before, in_a.open, after, in_b.open)) {
    // The matched end lies inside a clip or layer that changed: keep only the part of it that
    // starts outside every clip and layer in both scenes.
    const std::vector<std::size_t> depth_a = depths(before);
    const std::vector<std::size_t> depth_b = depths(after);
    while (suffix > 0 && (depth_a[a.size() - suffix] != 0 || depth_b[b.size() - suffix] != 0))
      --suffix;
    walk_to_suffix();
  }
  std::vector<Bounds> rects = std::move(in_a.areas);
  rects.insert(rects.end(), in_b.areas.begin(), in_b.areas.end());
  // Whole pixels on a screen of a fractional size too, as meets_damage needs.
  for (Bounds& r : rects) r = rounded_out(rounded_out(r).intersect(screen));
  std::erase_if(rects, [](const Bounds& r) { return r.empty(); });
  if (rects.empty()) return rects;
  return merged(std::move(rects));
}

}  // namespace vy::ui
