#pragma once
// The panel content that describes the selected node: kind, file and position, the incoming and
// outgoing relation rows (at most MAX_RELATION_ROWS each), the propagation paths (at most
// MAX_SHOWN_PATHS cards) and the open-source, close and ask-assistant buttons.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/arch_map/propagation_paths.h"
#include "app/components/arch_map/selection_record.h"
#include "ui/ui.h"

namespace vy::app {

class ArchMapView;
// Where the panel's presses go: the map view, while it lives.
using MapHandle = ui::WeakEntity<ArchMapView>;

inline constexpr std::size_t MAX_RELATION_ROWS = 8;
inline constexpr std::size_t MAX_SHOWN_PATHS = 3;

// "Database", "API", "UI" on a path card; "-" for any other code.
std::string_view path_layer_label(std::uint8_t layer, bool russian);

// Where the open-source button opens the node: its file (0-based line and character of the span's
// start, 0 and 0 without a span); none without a file path.
struct OpenTarget {
  std::string path;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const OpenTarget&, const OpenTarget&) = default;
};
std::optional<OpenTarget> open_target_of(const GraphNode& node);
// "line:character" counted from 1, or "unknown".
std::string location_text(const GraphNode& node, bool russian);
// The edge labels of a path joined with " -> ".
std::string hop_text(const PropagationPath& path, bool russian);

ui::AnyElement relation_row_element(const RelationRow& row, const ThemePalette& palette,
                                    bool russian, const MapHandle& map);
// The shadow of the panels that float over the board (the inspector, the full-map dialog).
std::vector<ui::BoxShadow> floating_panel_shadow();

ui::AnyElement empty_relations_element(const ThemePalette& palette, bool russian);
ui::AnyElement inspector_content(const SelectionRecord& record,
                                 std::span<const PropagationPath> paths,
                                 const std::string& instruction, const ThemePalette& palette,
                                 bool russian, const MapHandle& map);

// The panel content as a view of its own, made anew only when the selection's record, the palette
// or the language changes: a drag or pan frame keeps its elements and their layout.
class InspectorView {
 public:
  SelectionRecord record;
  std::vector<PropagationPath> paths;
  std::string instruction;
  const ThemePalette* palette = nullptr;  // one of the static palettes
  bool russian = false;
  MapHandle map;

  ui::AnyElement render(ui::Window&, ui::Context<InspectorView>&) {
    return inspector_content(record, paths, instruction, *palette, russian, map);
  }
};

}  // namespace vy::app
