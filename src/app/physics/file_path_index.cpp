/*
 * Stores and looks up file ids under the same normalised key, so a\b.cpp and a/b.cpp reach one
 * entry.
 */
#include "app/physics/file_path_index.h"

#include <algorithm>

namespace vy::app {

std::string normalize_path_separators(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

// Nothing is cleared first: a path absent from `nodes` keeps its earlier id unless the caller
// passes an empty index.
void index_file_nodes(FilePathIndex& index, std::span<const GraphNode> nodes) {
  for (const GraphNode& node : nodes) {
    if (node.kind.tag == NodeKindTag::File) {
      index.insert_or_assign(normalize_path_separators(node.kind.text), node.id);
    }
  }
}

std::optional<std::uint32_t> lookup_file_node(const FilePathIndex& index, std::string_view path) {
  auto it = index.find(normalize_path_separators(path));
  if (it == index.end()) return std::nullopt;
  return it->second;
}

}  // namespace vy::app
