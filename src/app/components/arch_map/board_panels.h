#pragma once
// The board's notice panels (select a file, safe mode, graph not built) and the two panels of the
// header box: the lane summary ("Slice") and the edge legend ("Legend").

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/map_types.h"
#include "ui/ui.h"

namespace vy::app {

struct NoticeInputs {
  ArchMapMode mode = ArchMapMode::Context;
  bool active_file_node = false;  // the active file has a File node
  bool graph_built = false;
  bool safe_mode = false;
  std::size_t scoped_nodes = 0;
  std::size_t scoped_edges = 0;
};

// The notices whose conditions hold (at most one holds at a time), each a box that stands above
// the board.
std::vector<ui::AnyElement> board_notices(const NoticeInputs& in, const ThemePalette& palette,
                                          bool russian);

ui::AnyElement lane_summary_chip(const ThemePalette& palette, std::string_view title,
                                 std::uint64_t count, std::uint32_t colour);
ui::AnyElement legend_row(const ThemePalette& palette, std::string_view label,
                          std::uint32_t colour);
ui::AnyElement lane_summary_panel(const ArchLaneCounts& counts, const ThemePalette& palette,
                                  bool russian);
ui::AnyElement legend_panel(const ThemePalette& palette, bool russian);

}  // namespace vy::app
