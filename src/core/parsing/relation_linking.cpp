/*
 * Finds the graph nodes that a reference's end may mean when it lies outside the file. Endpoints
 * and types are looked up across the graph, while functions and components are sought only in
 * files the referring file imports.
 */
#include "core/parsing/relation_linking.h"

#include "core/graph/semantic_graph.h"

namespace vy {

std::optional<std::vector<NodeIndex>> link_relation(const SemanticGraph& graph, NodeIndex file_node,
                                                    const RelationEnd& end, EdgeKind kind) {
  // Every other relation kind links symbols of the same file only.
  if (kind != EdgeKind::References) return std::nullopt;
  std::vector<NodeIndex> nodes;
  switch (end.category) {
    case SymbolCategory::Endpoint:
      nodes = graph.find_endpoint_nodes_by_key(end.name);
      break;
    case SymbolCategory::Type:
      nodes = graph.find_db_model_nodes_by_name(end.name);
      break;
    case SymbolCategory::UiComponent:
    case SymbolCategory::Function:
    default: {
      PathSet imported = graph.imported_file_paths(file_node);
      // Without imports there is nowhere to search.
      if (imported.empty()) return std::nullopt;
      nodes = end.category == SymbolCategory::UiComponent
                  ? graph.find_component_nodes_in_files(end.name, imported)
                  : graph.find_function_nodes_in_files(end.name, imported);
      break;
    }
  }
  // Callers therefore get either nothing or at least one node, possibly several.
  if (nodes.empty()) return std::nullopt;
  return nodes;
}

}  // namespace vy
