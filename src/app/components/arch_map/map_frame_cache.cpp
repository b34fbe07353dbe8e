/*
 * Recomputes the map's derived data in three steps, each guarded by a key of its inputs.
 * Rebuilding a step drops the keys of the steps after it, because they read its results; this also
 * fixes their order. The kept graph is a pair of spans, so the lists behind it must outlive the
 * use of the cache.
 */
#include "app/components/arch_map/map_frame_cache.h"

namespace vy::app {

void MapFrameCache::update(const MapFrameInputs& in, std::optional<std::uint32_t>& selected_node) {
  // active_file_node is not in the key: a new active file reaches the slice only along with a new
  // copies or mode value.
  const std::pair scope_key{in.copies, in.mode};
  if (scope_key_ != scope_key) {
    scope_key_ = scope_key;
    layer_key_.reset();
    selection_key_.reset();
    scoped_ = in.scoped;
    scope_ = ScopeStage{};
    scope_.by_id = index_nodes_by_id(scoped_.nodes);
    scope_.lane_counts = count_lanes(scoped_.nodes);
    scope_.safe_mode = is_safe_mode(scoped_);
    if (in.mode == ArchMapMode::Context && in.active_file_node) {
      FilePathIndex index;
      index_file_nodes(index, scoped_.nodes);
      scope_.slice = compute_slice_sets(scoped_, index, *in.active_file_node);
    }
    ++builds_.scope;
  }
  // Runs on every update and before the selection key is formed, so a dropped selection counts as
  // a change there.
  if (selected_node && !scope_.by_id.contains(*selected_node)) selected_node.reset();

  // Keyed by the effective filter: in safe mode, going from All to Files rebuilds nothing.
  const ArchLayerFilter effective = effective_filter_of(in.layer_filter, scope_.safe_mode);
  if (layer_key_ != effective) {
    layer_key_ = effective;
    selection_key_.reset();
    layer_ = LayerStage{};
    layer_.effective = effective;
    layer_.shown = compute_shown_sets(scoped_, effective, scope_.slice ? &*scope_.slice : nullptr);
    if (effective == ArchLayerFilter::Files) {
      // Kept in the scope stage, so it survives filter switches until the scope is rebuilt.
      if (!scope_.file_map) scope_.file_map.emplace(scoped_.nodes);
      layer_.lifted =
          lift_file_level_edges(scoped_, *scope_.file_map, layer_.shown.layer_match_ids);
    }
    ++builds_.layer;
  }

  // The language belongs to the key because the instruction text is built in this stage.
  const std::pair selection_key{selected_node, in.russian};
  if (selection_key_ != selection_key) {
    selection_key_ = selection_key;
    selection_ = SelectionStage{};
    const auto focus = selected_node ? selected_node : in.active_file_node;
    // Under the Files filter the cards are File nodes, joined by the edges lifted to their files:
    // the cap grows through those, as the board draws them.
    const ScopedGraph grown =
        effective == ArchLayerFilter::Files ? ScopedGraph{scoped_.nodes, layer_.lifted} : scoped_;
    selection_.visible_ids = cap_visible_nodes(layer_.shown.shown_ids, grown, focus);
    selection_.record = collect_selection_record(scoped_, selected_node, &scope_.by_id);
    if (selection_.record) {
      selection_.paths = find_propagation_paths(scoped_, selection_.record->node);
      if (!selection_.paths.empty()) {
        selection_.instruction = build_propagation_instruction(selection_.record->node.meta.title,
                                                               selection_.paths, in.russian);
      }
    }
    selection_.related = related_node_ids(selection_.record);
    selection_.drawn_edges = select_drawn_edges(scoped_, effective, layer_.shown.layer_match_ids,
                                                selection_.visible_ids, layer_.lifted);
    selection_.edge_kinds = collect_visible_edge_kinds(scoped_.edges, selection_.visible_ids);
    ++builds_.selection;
  }
}

}  // namespace vy::app
