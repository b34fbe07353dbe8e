/*
 * Turns the scoped graph, the selection and the layout into the plain values a frame of the board
 * is drawn from. Labels feed card widths, and the widths together with the coordinates of the
 * copied layout records feed the extent that later scales the board. The functions keep no state
 * between calls, so the same zoom has to be passed to each one whose results are used together.
 */
#include "app/components/arch_map/board_extent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/components/arch_map/map_texts.h"
#include "core/support/unicode.h"

namespace vy::app {

namespace {

// The text after the last "/" with every "\" read as "/", or the whole text.
std::string_view last_component(std::string_view path) {
  const auto at = path.find_last_of("/\\");
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

}  // namespace

ArchLaneCounts count_lanes(std::span<const GraphNode> scoped_nodes) {
  // Seeding the five lanes with zero keeps a lane without nodes in the result.
  ArchLaneCounts counts{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
  for (const GraphNode& node : scoped_nodes) ++counts[lane_of_kind(node.kind.tag)];
  return counts;
}

NodeIdSet related_node_ids(const std::optional<SelectionRecord>& record) {
  NodeIdSet out;
  if (!record) return out;
  // An id found in both directions, or in several rows, ends up in the set once.
  for (const RelationRow& row : record->incoming) out.insert(row.node_id);
  for (const RelationRow& row : record->outgoing) out.insert(row.node_id);
  return out;
}

std::string map_title(bool russian) {
  return std::string(map_text(MapText::MapTitle, russian));
}

std::string scope_label(ArchMapMode mode, const std::optional<std::string>& active_file,
                        bool russian) {
  if (mode == ArchMapMode::FullMap) return std::string(map_text(MapText::EntireProject, russian));
  if (active_file) return std::string(last_component(*active_file));
  return std::string(map_text(MapText::NoFileSelected, russian));
}

float board_zoom(float zoom) {
  // The argument order matters for NaN: std::max returns its first argument when the comparison
  // fails, so a NaN zoom becomes MIN_BOARD_ZOOM.
  return std::min(MAX_BOARD_ZOOM, std::max(MIN_BOARD_ZOOM, zoom));
}

std::string node_card_label(std::string_view title, std::uint8_t kind_code) {
  if (kind_code == 0) return std::string(last_component(title));
  return std::string(title);
}

float node_card_width(const PhysicsNode& node, const GraphNode* graph_node, float z) {
  const std::string label =
      graph_node ? node_card_label(graph_node->meta.title, node.kind_code) : node.title.str();
  // Characters past the 28th no longer widen the card, and counting scalar values rather than
  // bytes gives Cyrillic and Latin labels of equal length the same width.
  const float n = static_cast<float>(std::min<std::size_t>(count_scalar_values(label), 28));
  float base = 110.0f + 4.8f * n;
  // At z = 1 a 3-character label gives 124.4 and is raised to 128, 10 characters give 158, and 28
  // give 244.4, which is cut to 240.
  base = std::min(std::max(base, 128.0f), 240.0f);
  return z * base;
}

std::vector<PhysicsNode> copy_board_nodes(const PhysicsGraph& layout,
                                          const NodeIdSet& visible_ids) {
  std::vector<PhysicsNode> out;
  if (visible_ids.empty()) return out;
  out.reserve(visible_ids.size());
  // Walking the layout rather than the id set keeps the layout's order, which the set does not
  // promise.
  for (const PhysicsNode& node : layout.nodes) {
    if (visible_ids.contains(node.id)) out.push_back(node);
  }
  return out;
}

ArchBoardExtent board_extent(std::span<const PhysicsNode> board_nodes, const NodeLookup& nodes,
                             float z) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  // The infinities let the first real coordinate replace both bounds. The width starts at 160 × z,
  // so narrower cards never bring it below that.
  ArchBoardExtent e{inf, -inf, inf, -inf, 160.0f * z};
  for (const PhysicsNode& node : board_nodes) {
    // Each axis is tested alone, so a node with only one NaN coordinate still counts on the other
    // axis.
    if (!std::isnan(node.x)) {
      e.min_x = std::min(e.min_x, node.x);
      e.max_x = std::max(e.max_x, node.x);
    }
    if (!std::isnan(node.y)) {
      e.min_y = std::min(e.min_y, node.y);
      e.max_y = std::max(e.max_y, node.y);
    }
  }
  // Without nodes the bounds would stay infinite and could not be used for scaling.
  if (board_nodes.empty()) {
    e.min_x = e.min_y = -100;
    e.max_x = e.max_y = 100;
  }
  for (const PhysicsNode& node : board_nodes) {
    auto graph_node = nodes.find(node.id);
    const float width =
        node_card_width(node, graph_node == nodes.end() ? nullptr : graph_node->second, z);
    e.max_card_width = std::max(e.max_card_width, width);
  }
  return e;
}

}  // namespace vy::app
