#pragma once
// Where each card and each connector goes on the fixed 1240 × 900 board canvas: layout positions
// scaled by a fit factor and the board zoom, shifted by the margins and the pan; the drawn edges
// (scoped edges between visible cards, or, under the Files filter, the edges lifted to the File
// nodes of the files they join); and each drawn edge's right-angled connector as three rectangles.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/map_scope.h"
#include "ui/geometry.h"

namespace vy::app {

inline constexpr float BOARD_CANVAS_WIDTH = 1240;
inline constexpr float BOARD_CANVAS_HEIGHT = 900;
inline constexpr float BOARD_MARGIN_X = 96;
inline constexpr float BOARD_MARGIN_Y = 84;
inline constexpr float FIT_WIDTH = 1048;
inline constexpr float FIT_HEIGHT = 732;
inline constexpr float FIT_MIN_ROOM = 220;
inline constexpr float MIN_FIT_SCALE = 0.38f;
inline constexpr float MAX_FIT_SCALE = 1.8f;
inline constexpr float CARD_HEIGHT_PER_ZOOM = 56;
inline constexpr float MIN_CARD_HEIGHT = 52;
inline constexpr std::size_t MAX_DRAWN_EDGES = 320;

// The File nodes of a scoped graph by their stored path (a later node of the same path replaces
// the earlier id), with each key's normalised form and name kept in scoped-node order so that a
// path that matches no key exactly resolves the same way in every frame.
class FilePathMap {
 public:
  explicit FilePathMap(std::span<const GraphNode> scoped_nodes);
  bool empty() const { return exact_.empty(); }
  // An exact key first; else the first key, in scoped-node order, whose normalised form ends with
  // the normalised path (bytes, not aligned to a "/") or whose name equals the path's name.
  std::optional<std::uint32_t> resolve(std::string_view path) const;

 private:
  struct Key {
    std::string normalised;
    std::string name;
    std::uint32_t id;
  };
  std::unordered_map<std::string, std::uint32_t> exact_;
  std::vector<Key> keys_;
};

std::optional<std::uint32_t> resolve_file_node_id(const FilePathMap& map, std::string_view path);

// Every scoped edge lifted to the (from file, to file) pair of its ends, once per ordered pair with
// the kind of the pair's first edge, when both files match the layer; edges inside one file and
// ends without a file are left out. Not yet cut to the visible nodes.
std::vector<GraphEdge> lift_file_level_edges(const ScopedGraph& scoped, const FilePathMap& files,
                                             const NodeIdSet& layer_match_ids);
// The lifted edges with both ends visible, at most MAX_DRAWN_EDGES.
std::vector<GraphEdge> collect_file_level_edges(const ScopedGraph& scoped,
                                                const NodeIdSet& layer_match_ids,
                                                const NodeIdSet& visible_ids);

// The drawn-edge list: file-level edges under the Files filter (`lifted` from
// lift_file_level_edges), else the scoped edges between visible nodes that touch the layer.
std::vector<GraphEdge> select_drawn_edges(const ScopedGraph& scoped,
                                          ArchLayerFilter effective_filter,
                                          const NodeIdSet& layer_match_ids,
                                          const NodeIdSet& visible_ids,
                                          std::span<const GraphEdge> lifted);

struct ArchBoardGeometry {
  float card_height = 0;
  float board_scale = 0;
  float default_card_width = 0;
  std::unordered_map<std::uint32_t, ui::Size> card_sizes;
  std::unordered_map<std::uint32_t, ui::Point> card_positions;
};

// The card height at board zoom z.
float card_height_at(float z);
// How many canvas pixels a layout unit takes at board zoom 1, held within [MIN_FIT_SCALE,
// MAX_FIT_SCALE]: the room the canvas leaves beside the widest card and one card height, over the
// extent's spans. The board scale is it times z.
float clamped_fit(const ArchBoardExtent& extent, float card_height);

ArchBoardGeometry compute_board_geometry(std::span<const PhysicsNode> board_nodes,
                                         const ArchBoardExtent& extent, float z, ui::Point pan,
                                         const NodeLookup& nodes);

struct ConnectorRectangles {
  ui::Bounds out, across, in;  // out of the source, the vertical piece, into the target
};
// None when an end has no card.
std::optional<ConnectorRectangles> connector_rectangles(const GraphEdge& edge,
                                                        const ArchBoardGeometry& geometry,
                                                        float stroke);

}  // namespace vy::app
