#include "core/graph/graph_index.h"

namespace vy {

GraphIndex new_graph_index(std::filesystem::path root) {
  return GraphIndex{std::move(root), std::make_shared<RwLock<SemanticGraph>>()};
}

GraphSnapshot snapshot_graph_index(const GraphIndex& index) {
  auto graph = index.graph->read();
  return graph->snapshot_graph();
}

bool remove_file_from_index(const GraphIndex& index, std::string_view relative_path) {
  auto graph = index.graph->write();
  return graph->remove_file_from_graph(relative_path);
}

}  // namespace vy
