#pragma once
// What a frame repaints while the one before it is still on screen: the rectangles where two
// scenes may paint differently. The primitives are matched from both ends of the paint order
// (equal primitives inside equal clips and layers paint the same pixels); every primitive between
// the matched ends, in either scene, damages its area. A damaged rectangle is repainted by clearing
// it and painting, clipped to it, each primitive whose area meets it, in order: pixel for pixel
// what painting the whole scene leaves there.

#include <optional>
#include <span>
#include <vector>

#include "ui/scene.h"

namespace vy::ui {

// How far beyond its ink a glyph's pixels may reach. The ink is the box of the outline out to whole
// pixels about the baseline, so antialiased edges stay inside it; the painter and then the raster
// engine each round the baseline to a whole pixel, half a pixel at most each time.
inline constexpr float kGlyphInkMargin = 1;

// Every pixel the primitive may touch, in whole logical pixels (antialiased edges, glyphs that
// overhang their line and blurred shadows included); none for the clip and layer markers.
std::optional<Bounds> painted_area(const Primitive& primitive);

// Whether the primitive may touch one of the rectangles, given in whole pixels as scene_damage
// gives them (a marker always does).
bool meets_damage(const Primitive& primitive, std::span<const Bounds> damage);

// The rectangles of the viewport where `after` may paint otherwise than `before`, in whole
// pixels; empty when the scenes paint the same. Many areas merge into their bounding box.
std::vector<Bounds> scene_damage(const Scene& before, const Scene& after, Size viewport);

}  // namespace vy::ui
