#pragma once
// The relations phase: relation ends that are not symbols of their file, found in other files. Only
// References relations link across files: endpoints by key and database models by name anywhere,
// functions and components by name in the files the file imports.

#include <optional>
#include <vector>

#include "core/graph/file_links.h"
#include "core/graph/semantic_graph.h"

namespace vy {

// The nodes an end names (ascending), or none instead of an empty list. `reads`, when given, notes
// the names looked up, anywhere or in the imported files.
std::optional<std::vector<NodeIndex>> link_relation(const SemanticGraph& graph, NodeIndex file_node,
                                                    const RelationEnd& end, EdgeKind kind,
                                                    LinkReads* reads = nullptr);

// Links the file's pending relations: an edge of the relation's kind from every source node to
// every target node once both ends give nodes.
void link_pending_relations(SemanticGraph& graph, NodeIndex file, FileLinks& links,
                            LinkReads& reads);

}  // namespace vy
