// The map's own copies of the graph snapshot and the rule that follows the active file.
#include "app/components/arch_map/arch_map_view.h"
#include "app/physics/file_path_index.h"

namespace vy::app {

void ArchMapView::refresh_graph_copies(const std::optional<std::string>& active_file) {
  // Read before the snapshot lock: a replacement in between is copied now and, its revision being
  // newer, copied once more by the next render; an update is never missed.
  const std::uint64_t revision = state->graph_revision.load();
  if (revision == cached_graph_revision && active_file == cached_active_file) return;
  auto snapshot = state->graph_snapshot.read();
  graph_built = !snapshot->nodes.empty();
  graph_nodes = snapshot->nodes;
  graph_edges = snapshot->edges;
  active_file_node.reset();
  if (active_file) {
    const std::string wanted = normalize_path_separators(*active_file);
    for (const GraphNode& node : snapshot->nodes) {
      if (node.kind.tag == NodeKindTag::File &&
          normalize_path_separators(node.kind.text) == wanted) {
        active_file_node = node.id;
        break;
      }
    }
  }
  ContextCopy context = build_context_copy(snapshot->nodes, snapshot->edges, active_file_node);
  context_nodes = std::move(context.nodes);
  context_edges = std::move(context.edges);
  cached_graph_revision = revision;
  ++copy_generation_;
}

void ArchMapView::apply_active_file_change(const std::optional<std::string>& active_file) {
  if (active_file == cached_active_file) return;
  cached_active_file = active_file;
  if (!active_file_node) return;
  selected_node = active_file_node;
  reset_view();
}

}  // namespace vy::app
