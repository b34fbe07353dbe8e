/*
 * Turns one frame's drawn edges and board nodes into plain values: rectangles, resolved colours,
 * opacities and labels. The frame cache supplies the layer filter, the visible edge kinds and the
 * related nodes, while the geometry supplies places and sizes, so both must be computed before the
 * drawing call. Connectors are built first, then cards, and the two colour functions map kinds to
 * palette slots for them. Nothing is kept between calls.
 */
#include "app/components/arch_map/board_picture.h"

#include "app/components/arch_map/board_extent.h"

namespace vy::app {

std::uint32_t kind_colour(std::uint8_t kind_code, const ThemePalette& palette) {
  switch (kind_code) {
    case 0:
      return palette.blue;
    case 1:
      return palette.green;
    case 2:
      return palette.orange;
    case 3:
      return palette.violet;
    case 4:
      return palette.cyan;
    case 5:
      return palette.yellow;
    default:
      return palette.slate;
  }
}

std::uint32_t edge_kind_colour(EdgeKind kind, const ThemePalette& palette) {
  switch (kind) {
    case EdgeKind::Contains:
      return palette.border;
    case EdgeKind::Imports:
      return palette.text_muted;
    case EdgeKind::Inherits:
    case EdgeKind::Implements:
      return palette.violet;
    case EdgeKind::Instantiates:
      return palette.warning;
    case EdgeKind::References:
      return palette.success;
    case EdgeKind::MutatesState:
      return palette.danger;
  }
  // Reached only by a value that matches none of the cases, which then gets the same colour as
  // Contains.
  return palette.border;
}

BoardPicture draw_board_picture(const MapFrameCache& frame, const ArchBoardGeometry& geometry,
                                std::span<const PhysicsNode> board_nodes,
                                const ArchBoardExtent& extent,
                                std::optional<std::uint32_t> selected_node,
                                const ThemePalette& palette) {
  BoardPicture picture;
  picture.extent_min = {extent.min_x, extent.min_y};
  picture.board_scale = geometry.board_scale;
  picture.label_colour = palette.text;
  const bool all = frame.effective_filter() == ArchLayerFilter::All;
  const NodeIdSet& layer = frame.layer_match_ids();
  const EdgeKindMap& pair_kinds = frame.visible_edge_kinds();

  // An upper bound, since skipped edges add no pieces.
  picture.connectors.reserve(frame.drawn_edges().size() * 3);
  for (const GraphEdge& edge : frame.drawn_edges()) {
    // One end in the layer is enough to keep an edge, so a connector may lead to a card outside
    // the layer.
    if (!all && !layer.contains(edge.from) && !layer.contains(edge.to)) continue;
    // With no selection every edge counts as emphasised: under the All filter each is drawn at
    // 0.72 with stroke 2.
    const bool emphasised =
        !selected_node || *selected_node == edge.from || *selected_node == edge.to;
    const float opacity = all ? (emphasised ? 0.72f : 0.18f) : (emphasised ? 0.82f : 0.34f);
    const float stroke = emphasised ? 2.0f : 1.0f;
    // The kind recorded for the pair of nodes wins over the edge's own, which is used only when
    // the pair has no entry.
    auto kind = pair_kinds.find(edge_pair_key(edge.from, edge.to));
    const std::uint32_t colour =
        edge_kind_colour(kind == pair_kinds.end() ? edge.kind : kind->second, palette);
    auto rects = connector_rectangles(edge, geometry, stroke);
    if (!rects) continue;
    for (const ui::Bounds& r : {rects->out, rects->across, rects->in}) {
      picture.connectors.push_back(ConnectorPiece{r, colour, opacity});
    }
  }

  const NodeLookup& nodes = frame.nodes_by_id();
  const NodeIdSet& related = frame.related_ids();
  picture.cards.reserve(board_nodes.size());
  for (const PhysicsNode& node : board_nodes) {
    CardPicture card;
    card.id = node.id;
    auto graph_node = nodes.find(node.id);
    card.label = graph_node == nodes.end()
                     ? node.title.str()
                     : node_card_label(graph_node->second->meta.title, node.kind_code);
    card.kind_label = node.kind_label;
    const bool selected = selected_node && *selected_node == node.id;
    const bool in_layer = all || layer.contains(node.id);
    // The geometry must hold a position for every board node; only the size has a fallback.
    auto position = geometry.card_positions.find(node.id);
    auto size = geometry.card_sizes.find(node.id);
    card.rect = {position->second, size == geometry.card_sizes.end()
                                       ? ui::Size{geometry.default_card_width, geometry.card_height}
                                       : size->second};
    card.border = selected ? palette.warning : kind_colour(node.kind_code, palette);
    card.background =
        selected ? palette.bg_highlight : (in_layer ? palette.bg_raised : palette.bg_surface);
    // Relation to the selection outweighs the layer: with node 7 selected, an unrelated card gets
    // 0.26 even inside the layer, while a related one outside it gets 0.72.
    if (selected || !selected_node || related.contains(node.id)) {
      card.opacity = in_layer ? 1.0f : 0.72f;
    } else {
      card.opacity = 0.26f;
    }
    card.kind_text = selected ? palette.warning : palette.text_secondary;
    picture.cards.push_back(std::move(card));
  }
  return picture;
}

}  // namespace vy::app
