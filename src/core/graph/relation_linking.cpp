/*
 * Resolves both ends of a file's pending relations to nodes and joins them with edges owned by the
 * file's relations phase. An end with a local node is taken as it is; others go through
 * link_relation, which notes a name before searching for it, so that a miss is registered too.
 */
#include "core/graph/relation_linking.h"

#include <algorithm>

namespace vy {

std::optional<std::vector<NodeIndex>> link_relation(const SemanticGraph& graph, NodeIndex file_node,
                                                    const RelationEnd& end, EdgeKind kind,
                                                    LinkReads* reads) {
  // Every other relation kind links symbols of the same file only.
  if (kind != EdgeKind::References) return std::nullopt;
  std::vector<NodeIndex> nodes;
  switch (end.category) {
    case SymbolCategory::Endpoint:
      if (reads != nullptr) reads->lookup(endpoint_lookup_key(end.name));
      nodes = graph.find_endpoint_nodes_by_key(end.name);
      break;
    case SymbolCategory::Type:
      if (reads != nullptr) reads->lookup(model_lookup_key(end.name));
      nodes = graph.find_db_model_nodes_by_name(end.name);
      break;
    case SymbolCategory::UiComponent:
    case SymbolCategory::Function:
    default: {
      std::vector<NodeIndex> imported = graph.imported_file_nodes(file_node);
      // Without imported files no name can match until the imports change, so no lookup is noted.
      if (imported.empty()) return std::nullopt;
      const bool component = end.category == SymbolCategory::UiComponent;
      if (reads != nullptr)
        reads->lookup(component ? imported_component_lookup_key(end.name)
                                : imported_function_lookup_key(end.name));
      NodeKindTag tag = component ? NodeKindTag::UiComponent : NodeKindTag::Function;
      nodes = graph.find_named_nodes_in_files(tag, end.name, imported);
      break;
    }
  }
  if (nodes.empty()) return std::nullopt;
  return nodes;
}

void link_pending_relations(SemanticGraph& graph, NodeIndex file, FileLinks& links,
                            LinkReads& reads) {
  auto resolve = [&](const LinkEnd& end, EdgeKind kind) -> std::optional<std::vector<NodeIndex>> {
    if (end.local != kNoIndex) return std::vector<NodeIndex>{end.local};
    return link_relation(graph, file, RelationEnd{end.name, end.category}, kind, &reads);
  };
  const EdgeOwner owner{file, LinkPhase::Relations};

  // Two sources and three targets give up to six edges. If the source finds nothing, the target is
  // not looked up, as its answer could not matter yet.
  for (const PendingRelation& relation : links.relations) {
    auto sources = resolve(relation.source, relation.kind);
    if (!sources) continue;
    auto targets = resolve(relation.target, relation.kind);
    if (!targets) continue;
    for (NodeIndex source : *sources) {
      for (NodeIndex target : *targets) {
        EdgeIndex edge = graph.add_owned_edge(source, target, relation.kind, owner);
        // Recording the edge under its phase lets the file's link output be found and removed
        // later; kNoIndex means no edge was made.
        if (edge != kNoIndex) links.phase(LinkPhase::Relations).edges.push_back(edge);
      }
    }
  }
}

}  // namespace vy
