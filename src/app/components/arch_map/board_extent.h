#pragma once
// The per-frame values the board, the lane summary and the header are drawn from: lane counts of
// the scoped graph, the selected node's related set, the title and scope label, the board zoom,
// the board nodes (layout records of the visible nodes) with their extent, and the card sizes,
// which come from character counts, never from measured text.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/components/arch_map/map_scope.h"
#include "app/components/arch_map/selection_record.h"
#include "app/physics/physics_graph.h"

namespace vy::app {

// Lane code 1..5 -> node count; always the five keys.
using ArchLaneCounts = std::map<std::uint8_t, std::uint64_t>;
ArchLaneCounts count_lanes(std::span<const GraphNode> scoped_nodes);

NodeIdSet related_node_ids(const std::optional<SelectionRecord>& record);

std::string map_title(bool russian);
// "Entire project" in FullMap mode, else the active file's name ("\" read as "/"), else "No file
// selected".
std::string scope_label(ArchMapMode mode, const std::optional<std::string>& active_file,
                        bool russian);

// The zoom the board draws at: the view's zoom within [MIN_BOARD_ZOOM, MAX_BOARD_ZOOM].
inline constexpr float MIN_BOARD_ZOOM = 0.6f;
inline constexpr float MAX_BOARD_ZOOM = 1.6f;
float board_zoom(float zoom);

// A File card shows the part of its title after the last "/" ("\" read as "/"); other cards the
// whole title.
std::string node_card_label(std::string_view title, std::uint8_t kind_code);
// z × (110 + 4.8 × n) with n the label's scalar values up to 28, the base held within [128, 240].
// Without a graph node the layout node's own title is the label.
float node_card_width(const PhysicsNode& node, const GraphNode* graph_node, float z);

// The layout records of the visible nodes, in layout order (a visible node not laid out yet is
// left out).
std::vector<PhysicsNode> copy_board_nodes(const PhysicsGraph& layout, const NodeIdSet& visible_ids);

struct ArchBoardExtent {
  float min_x = -100;
  float max_x = 100;
  float min_y = -100;
  float max_y = 100;
  float max_card_width = 160;
};
// NaN coordinates are ignored; no board nodes give -100..100 on both axes.
ArchBoardExtent board_extent(std::span<const PhysicsNode> board_nodes, const NodeLookup& nodes,
                             float z);

}  // namespace vy::app
