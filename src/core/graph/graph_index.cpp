/*
 * Creates the shared graph index and wraps single graph operations in the lock they need, a read
 * lock for copying and a write lock for removing.
 */
#include "core/graph/graph_index.h"

#include <system_error>

#include "core/graph/graph_update.h"

namespace vy {

GraphIndex new_graph_index(std::filesystem::path root) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(root, error);
  if (!error) root = std::move(canonical);
  return GraphIndex{std::move(root), std::make_shared<RwLock<SemanticGraph>>(),
                    std::make_shared<IndexWriters>()};
}

GraphSnapshot snapshot_graph_index(const GraphIndex& index) {
  auto graph = index.graph->read();
  return graph->snapshot_graph();
}

bool remove_file_from_index(const GraphIndex& index, std::string_view relative_path,
                            const GraphLanguages& languages) {
  auto graph = index.graph->write();
  bool removed = remove_file_and_links(*graph, relative_path);
  // Runs under the same lock as the removal, so readers do not see the graph between the two
  // steps.
  link_pending_changes(*graph, index.root, languages);
  return removed;
}

}  // namespace vy
