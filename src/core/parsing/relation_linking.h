#pragma once
// Links a relation end that is not a symbol of the applied file to nodes elsewhere in the graph.

#include <optional>
#include <vector>

#include "core/graph/model.h"
#include "core/parsing/registry.h"

namespace vy {

// Only References relations link across files: endpoints by key and database models by name
// anywhere, functions and components by name in the files the file imports. None instead of an
// empty list.
std::optional<std::vector<NodeIndex>> link_relation(const SemanticGraph& graph, NodeIndex file_node,
                                                    const RelationEnd& end, EdgeKind kind);

}  // namespace vy
