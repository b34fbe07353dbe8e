/*
 * Places cards and connectors on the board canvas and chooses which edges are drawn. Scoped edges
 * are either filtered directly or first lifted to File nodes through a path lookup, with each
 * node's file remembered during the pass. Card geometry comes from the extent: a clamped fit
 * factor times the zoom gives the scale, which turns layout coordinates into canvas positions.
 * Connectors are then built from the finished positions and sizes, so the geometry has to be
 * computed before them.
 */
#include "app/components/arch_map/board_geometry.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/physics/file_path_index.h"

namespace vy::app {

namespace {

// Only "/" is looked for, so the caller has to normalise the separators first. A path without a
// slash is its own name.
std::string name_of(std::string_view normalised) {
  const auto slash = normalised.rfind('/');
  return std::string(slash == std::string_view::npos ? normalised : normalised.substr(slash + 1));
}

}  // namespace

FilePathMap::FilePathMap(std::span<const GraphNode> scoped_nodes) {
  std::unordered_map<std::string, std::size_t> slot;
  for (const GraphNode& node : scoped_nodes) {
    if (node.kind.tag != NodeKindTag::File) continue;
    exact_.insert_or_assign(node.kind.text, node.id);
    // `slot` remembers where a path sits in keys_. A repeated path keeps its first position but
    // takes the newest id, so the exact lookup and the ordered scan agree on the node.
    auto [it, inserted] = slot.try_emplace(node.kind.text, keys_.size());
    if (inserted) {
      std::string normalised = normalize_path_separators(node.kind.text);
      std::string name = name_of(normalised);
      keys_.push_back(Key{std::move(normalised), std::move(name), node.id});
    } else {
      keys_[it->second].id = node.id;
    }
  }
}

std::optional<std::uint32_t> FilePathMap::resolve(std::string_view path) const {
  if (exact_.empty()) return std::nullopt;
  if (auto it = exact_.find(std::string(path)); it != exact_.end()) return it->second;
  const std::string normalised = normalize_path_separators(path);
  const std::string name = name_of(normalised);
  for (const Key& key : keys_) {
    // Both tests run on one key before the next is tried, so a name match on an early key beats a
    // suffix match on a later one. With the key "src/app/main.cpp", "app/main.cpp" matches as a
    // suffix and "lib/main.cpp" by its name alone.
    if (key.normalised.ends_with(normalised) || key.name == name) return key.id;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> resolve_file_node_id(const FilePathMap& map, std::string_view path) {
  return map.resolve(path);
}

std::vector<GraphEdge> lift_file_level_edges(const ScopedGraph& scoped, const FilePathMap& files,
                                             const NodeIdSet& layer_match_ids) {
  std::vector<GraphEdge> out;
  // Both ends must be in this set, so an empty one can give no edges and the node index need not
  // be built.
  if (layer_match_ids.empty()) return out;
  const NodeLookup nodes = index_nodes_by_id(scoped.nodes);
  std::unordered_map<std::uint32_t, std::optional<std::uint32_t>> file_of;
  auto lift = [&](const GraphNode& node) -> std::optional<std::uint32_t> {
    // The entry is created empty before resolving, so a node without a file is remembered too.
    // This matters because a failed resolve scans all the keys, and a node may be an end of many
    // edges.
    auto [it, inserted] = file_of.try_emplace(node.id);
    if (!inserted) return it->second;
    // File and Import nodes carry the path in their kind text. Other nodes rely on the file path
    // in their metadata and stay unresolved without one.
    switch (node.kind.tag) {
      case NodeKindTag::File:
      case NodeKindTag::Import:
        it->second = files.resolve(node.kind.text);
        break;
      default:
        if (node.meta.file_path) it->second = files.resolve(*node.meta.file_path);
        break;
    }
    return it->second;
  };
  std::unordered_set<std::uint64_t> taken;
  for (const GraphEdge& edge : scoped.edges) {
    auto from = nodes.find(edge.from);
    auto to = nodes.find(edge.to);
    if (from == nodes.end() || to == nodes.end()) continue;
    auto a = lift(*from->second);
    if (!a) continue;
    auto b = lift(*to->second);
    // Two symbols of the same file lift to one node, and such an edge would join a card to itself.
    if (!b || *a == *b) continue;
    if (!layer_match_ids.contains(*a) || !layer_match_ids.contains(*b)) continue;
    // The pair is recorded only after the other tests, and the first edge to reach this point
    // decides the kind drawn for the pair.
    if (!taken.insert(edge_pair_key(*a, *b)).second) continue;
    out.push_back(GraphEdge{*a, *b, edge.kind});
  }
  return out;
}

std::vector<GraphEdge> collect_file_level_edges(const ScopedGraph& scoped,
                                                const NodeIdSet& layer_match_ids,
                                                const NodeIdSet& visible_ids) {
  const FilePathMap files(scoped.nodes);
  std::vector<GraphEdge> out;
  for (const GraphEdge& edge : lift_file_level_edges(scoped, files, layer_match_ids)) {
    // The cap counts edges already accepted, so edges to hidden cards use up none of it.
    if (out.size() == MAX_DRAWN_EDGES) break;
    if (edge_within_node_set(edge, visible_ids)) out.push_back(edge);
  }
  return out;
}

std::vector<GraphEdge> select_drawn_edges(const ScopedGraph& scoped,
                                          ArchLayerFilter effective_filter,
                                          const NodeIdSet& layer_match_ids,
                                          const NodeIdSet& visible_ids,
                                          std::span<const GraphEdge> lifted) {
  std::vector<GraphEdge> out;
  // The lifted edges have already been tested against the layer, so only visibility is left to
  // check here.
  if (effective_filter == ArchLayerFilter::Files) {
    for (const GraphEdge& edge : lifted) {
      if (out.size() == MAX_DRAWN_EDGES) break;
      if (edge_within_node_set(edge, visible_ids)) out.push_back(edge);
    }
    return out;
  }
  for (const GraphEdge& edge : scoped.edges) {
    if (out.size() == MAX_DRAWN_EDGES) break;
    if (edge_within_node_set(edge, visible_ids) &&
        edge_touches_layer_set(edge, effective_filter, layer_match_ids)) {
      out.push_back(edge);
    }
  }
  return out;
}

float card_height_at(float z) {
  // At zoom 0.6 the product is 33.6 and the minimum of 52 applies; at 1.6 the height is 89.6.
  return std::max(CARD_HEIGHT_PER_ZOOM * z, MIN_CARD_HEIGHT);
}

float clamped_fit(const ArchBoardExtent& extent, float card_height) {
  // A span of at least 1 avoids dividing by zero when there is one node or all nodes share a
  // coordinate.
  const float span_x = std::max(extent.max_x - extent.min_x, 1.0f);
  const float span_y = std::max(extent.max_y - extent.min_y, 1.0f);
  const float fit_x = std::max(FIT_WIDTH - extent.max_card_width, FIT_MIN_ROOM) / span_x;
  const float fit_y = std::max(FIT_HEIGHT - card_height, FIT_MIN_ROOM) / span_y;
  // The tighter axis decides. With spans of 1000 and 400, a widest card of 240 and a height of 56,
  // the fits are 808 / 1000 = 0.808 and 676 / 400 = 1.69, so the result is 0.808.
  return std::min(std::max(std::min(fit_x, fit_y), MIN_FIT_SCALE), MAX_FIT_SCALE);
}

ArchBoardGeometry compute_board_geometry(std::span<const PhysicsNode> board_nodes,
                                         const ArchBoardExtent& extent, float z, ui::Point pan,
                                         const NodeLookup& nodes) {
  ArchBoardGeometry g;
  const float h = card_height_at(z);
  // The extent's card width already includes z, so the extent must have been measured at the same
  // zoom as this call.
  const float s = clamped_fit(extent, h) * z;
  g.card_height = h;
  g.board_scale = s;
  g.default_card_width = 160.0f * z;
  g.card_sizes.reserve(board_nodes.size());
  g.card_positions.reserve(board_nodes.size());
  for (const PhysicsNode& node : board_nodes) {
    auto graph_node = nodes.find(node.id);
    const float w =
        node_card_width(node, graph_node == nodes.end() ? nullptr : graph_node->second, z);
    g.card_sizes.insert_or_assign(node.id, ui::Size{w, h});
  }
  for (const PhysicsNode& node : board_nodes) {
    // The node at the extent's minimum lands on the margins plus the pan. The pan is added after
    // scaling, so it is in canvas pixels and moves all cards equally whatever the zoom.
    g.card_positions.insert_or_assign(
        node.id, ui::Point{BOARD_MARGIN_X + s * (node.x - extent.min_x) + pan.x,
                           BOARD_MARGIN_Y + s * (node.y - extent.min_y) + pan.y});
  }
  return g;
}

std::optional<ConnectorRectangles> connector_rectangles(const GraphEdge& edge,
                                                        const ArchBoardGeometry& geometry,
                                                        float k) {
  auto from = geometry.card_positions.find(edge.from);
  auto to = geometry.card_positions.find(edge.to);
  if (from == geometry.card_positions.end() || to == geometry.card_positions.end()) {
    return std::nullopt;
  }
  const ui::Point f = from->second, t = to->second;
  auto size = geometry.card_sizes.find(edge.from);
  const float fw =
      size == geometry.card_sizes.end() ? geometry.default_card_width : size->second.width;
  const float h = geometry.card_height;
  // The connector leaves the source's right edge and enters the target's left edge, turning
  // halfway between them. If the target lies further left, x2 is below x1, which is why the
  // rectangles take the smaller x as their origin.
  const float x1 = f.x + fw, x2 = t.x;
  const float xm = x1 + (x2 - x1) * 0.5f;
  const float y1 = f.y + h * 0.5f, y2 = t.y + h * 0.5f;
  ConnectorRectangles r;
  // With k = 2, a source at (100, 100) 160 wide, a target at (400, 200) and cards 56 high, x1 =
  // 260, xm = 330, y1 = 128 and y2 = 228. The pieces are 70 × 2 at (260, 127), 2 × 100 at (329,
  // 128) and 70 × 2 at (330, 227).
  r.out = {{std::min(x1, xm), y1 - k / 2}, {std::max(std::abs(xm - x1), 1.0f), k}};
  // Cards on the same level would give a height of zero; the minimum of 1 keeps the piece from
  // vanishing.
  r.across = {{xm - k / 2, std::min(y1, y2)}, {k, std::max(std::abs(y2 - y1), 1.0f)}};
  r.in = {{std::min(xm, x2), y2 - k / 2}, {std::max(std::abs(x2 - xm), 1.0f), k}};
  return r;
}

}  // namespace vy::app
