#pragma once
// The safe-mode slice laid out in rows that fill the board's width at the smallest zoom, where a
// slice too large for the board is drawn: the first card (the focus) in the middle of the middle
// row, the rows below and above it taking the next cards in turn (below, above, below, ...), each
// row as many cards in order as it holds. Every row lies within half the board's width either side
// of the focus, so that the fit, which keeps the focus in the middle of the board or the rows
// inside it, shows every row whole across, and the board as many cards as its height holds rows.
// A slice whose rows would come out wider than they are tall for the board's shape has shorter
// rows, so that it fills the board at a larger zoom.

#include <span>
#include <vector>

#include "ui/geometry.h"

namespace vy::app {

// The top-left of each card, in layout units, for cards of the given widths in pixels at board
// zoom 1, in the given order, on a board of `board` pixels (an unmeasured, empty one is taken as
// the canvas). Drawn at the smallest zoom with the board scale at its floor, as a slice of many
// cards is, neighbouring cards stand CARD_GAP apart, and at every zoom no two cover each other.
std::vector<ui::Point> slice_rows(std::span<const float> base_widths, ui::Size board);

}  // namespace vy::app
