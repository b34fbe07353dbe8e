#pragma once
// The look of the board's content for one frame: the connector pieces of the drawn edges and the
// node cards, in canvas pixels before the pan (the pan moves the whole layer). Two frames with an
// equal picture draw the same content, so the content view renders again only when it changes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/assets/theme_palette.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/map_frame_cache.h"
#include "ui/geometry.h"

namespace vy::app {

// The colour slot of a card's border by visual kind code.
std::uint32_t kind_colour(std::uint8_t kind_code, const ThemePalette& palette);
// The colour slot of a connector and its legend row by edge kind.
std::uint32_t edge_kind_colour(EdgeKind kind, const ThemePalette& palette);

struct ConnectorPiece {
  ui::Bounds rect;
  std::uint32_t colour = 0;
  float opacity = 1;
  friend bool operator==(const ConnectorPiece&, const ConnectorPiece&) = default;
};

struct CardPicture {
  std::uint32_t id = 0;
  ui::Bounds rect;  // the card rectangle before the pan
  std::string label;
  std::string kind_label;
  std::uint32_t border = 0;
  std::uint32_t background = 0;
  std::uint32_t kind_text = 0;
  float opacity = 1;
  friend bool operator==(const CardPicture&, const CardPicture&) = default;
};

struct BoardPicture {
  std::vector<ConnectorPiece> connectors;  // three per drawn edge, in drawn-edge order
  std::vector<CardPicture> cards;          // board-node order
  ui::Point extent_min;                    // what a card press hands the drag
  float board_scale = 1;
  std::uint32_t label_colour = 0;
  friend bool operator==(const BoardPicture&, const BoardPicture&) = default;
};

BoardPicture draw_board_picture(const MapFrameCache& frame, const ArchBoardGeometry& geometry,
                                std::span<const PhysicsNode> board_nodes,
                                const ArchBoardExtent& extent,
                                std::optional<std::uint32_t> selected_node,
                                const ThemePalette& palette);

}  // namespace vy::app
