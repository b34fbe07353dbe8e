#pragma once
// Keeping the code input's caret in view: the scroll offsets of the code area (vertical: the
// scroll body, horizontal: the code viewport beside the gutter) that show the caret's row and its
// place in the row.

#include <cstdint>
#include <optional>

#include "ui/ui.h"

namespace vy::app {

class EditorView;

// The offset on one axis that shows [start, end) in a viewport of `size` at `offset`, with
// `margin` px around it where there is room; nullopt when it is in view already.
std::optional<float> offset_showing(float start, float end, float offset, float size,
                                    float margin = 0);

enum class CaretReveal {
  NoViewport,  // the code area has no laid-out viewport yet (its first frame): nothing changed
  InView,      // nothing to scroll
  Scrolled,    // an offset changed: it applies at the next layout
};

// Scrolls both axes so that the caret, on `line` (0-based) of the code input, is in view.
CaretReveal reveal_caret(EditorView& view, std::uint32_t line, ui::App& app);

}  // namespace vy::app
