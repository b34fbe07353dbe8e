#pragma once
// What a frame of the map derives from the graph copies, the mode, the layer filter and the
// selection, computed once and kept until one of them changes, in three stages: the scoped graph's
// lookups, lane counts, safe mode and slice (copies and mode); the layer matches, shown set and
// file-level edges (the effective filter); the visible set, selection record, propagation paths,
// instruction and drawn edges (the selection). A pan or drag frame reuses all of it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/components/arch_map/board_extent.h"
#include "app/components/arch_map/board_geometry.h"
#include "app/components/arch_map/map_scope.h"
#include "app/components/arch_map/propagation_paths.h"
#include "app/components/arch_map/selection_record.h"

namespace vy::app {

struct MapFrameInputs {
  std::uint64_t copies = 0;  // changes whenever the graph copies are replaced
  ArchMapMode mode = ArchMapMode::Context;
  ScopedGraph scoped;  // the copy that mode picks
  ArchLayerFilter layer_filter = ArchLayerFilter::All;
  std::optional<std::uint32_t> active_file_node;
  bool russian = false;
};

class MapFrameCache {
 public:
  // Brings the stages up to date; clears a selection that is not among the scoped nodes.
  void update(const MapFrameInputs& in, std::optional<std::uint32_t>& selected_node);

  const ScopedGraph& scoped() const { return scoped_; }
  const NodeLookup& nodes_by_id() const { return scope_.by_id; }
  const ArchLaneCounts& lane_counts() const { return scope_.lane_counts; }
  bool safe_mode() const { return scope_.safe_mode; }
  ArchLayerFilter effective_filter() const { return layer_.effective; }
  const NodeIdSet& layer_match_ids() const { return layer_.shown.layer_match_ids; }
  const NodeIdSet& shown_ids() const { return layer_.shown.shown_ids; }
  const NodeIdSet& visible_ids() const { return selection_.visible_ids; }
  const std::optional<SelectionRecord>& record() const { return selection_.record; }
  const std::vector<PropagationPath>& paths() const { return selection_.paths; }
  const std::string& instruction() const { return selection_.instruction; }
  const NodeIdSet& related_ids() const { return selection_.related; }
  const std::vector<GraphEdge>& drawn_edges() const { return selection_.drawn_edges; }
  const EdgeKindMap& visible_edge_kinds() const { return selection_.edge_kinds; }

  // How often each stage was computed (tests of the caching).
  struct Builds {
    std::uint64_t scope = 0, layer = 0, selection = 0;
    friend bool operator==(const Builds&, const Builds&) = default;
  };
  const Builds& builds() const { return builds_; }

 private:
  struct ScopeStage {
    NodeLookup by_id;
    ArchLaneCounts lane_counts;
    bool safe_mode = false;
    std::optional<SliceSets> slice;
    std::optional<FilePathMap> file_map;  // built when the Files filter first needs it
  };
  struct LayerStage {
    ArchLayerFilter effective = ArchLayerFilter::All;
    ShownSets shown;
    std::vector<GraphEdge> lifted;  // under the Files filter
  };
  struct SelectionStage {
    NodeIdSet visible_ids;
    std::optional<SelectionRecord> record;
    std::vector<PropagationPath> paths;
    std::string instruction;
    NodeIdSet related;
    std::vector<GraphEdge> drawn_edges;
    EdgeKindMap edge_kinds;
  };

  std::optional<std::pair<std::uint64_t, ArchMapMode>> scope_key_;
  std::optional<ArchLayerFilter> layer_key_;
  std::optional<std::pair<std::optional<std::uint32_t>, bool>> selection_key_;
  ScopedGraph scoped_;
  ScopeStage scope_;
  LayerStage layer_;
  SelectionStage selection_;
  Builds builds_;
};

}  // namespace vy::app
