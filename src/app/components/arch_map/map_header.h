#pragma once
// The strip at the top of the map: title, scope, counts, mode buttons, zoom controls, the refresh
// button, the six layer chips and the three panel toggles, and the hint chip under them. It keeps
// nothing: every control reads the view or the frame and its press calls one of the view's
// handlers.

#include <cstddef>
#include <string>

#include "app/assets/theme_palette.h"
#include "app/components/arch_map/map_texts.h"
#include "app/components/arch_map/map_types.h"
#include "ui/ui.h"

namespace vy::app {

class ArchMapView;

struct HeaderInputs {
  ArchMapMode mode = ArchMapMode::Context;
  ArchLayerFilter effective_filter = ArchLayerFilter::All;
  bool safe_mode = false;
  std::size_t scoped_nodes = 0;
  std::size_t scoped_edges = 0;
  std::size_t shown = 0;
  std::size_t visible = 0;
  float z = 1;
  std::string title;
  std::string scope;
  bool show_slice_summary = false;
  bool show_legend = false;
  bool show_inspector = true;
  bool russian = false;
};

// z × 100 rounded half to even, then "%".
std::string zoom_badge_text(float z);
// Safe mode is named only in FullMap mode; Context mode says when the cap cut the shown set.
MapText hint_text(ArchMapMode mode, bool safe_mode, std::size_t shown, std::size_t visible);

ui::AnyElement header_control_row(const HeaderInputs& in, const ThemePalette& palette,
                                  ui::Context<ArchMapView>& cx);
ui::AnyElement hint_chip(const HeaderInputs& in, const ThemePalette& palette);

}  // namespace vy::app
