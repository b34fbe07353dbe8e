#pragma once
// The one JSON form of the graph records, as handed to the assistant's tools and prompts: members
// in declaration order, absent optionals as null, NodeKind as a one-member object named after its
// variant, EdgeKind as its variant name. Text forms are compact.

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/code_model/graph_model.h"
#include "core/graph/graph_records.h"

namespace vy {

nlohmann::ordered_json source_span_to_json(const GraphSourceSpan& span);
nlohmann::ordered_json edge_kind_to_json(EdgeKind kind);
nlohmann::ordered_json node_kind_to_json(const NodeKind& kind);
nlohmann::ordered_json node_meta_to_json(const GraphNodeMeta& meta);
nlohmann::ordered_json graph_node_to_json(const GraphNode& node);
nlohmann::ordered_json graph_edge_to_json(const GraphEdge& edge);
nlohmann::ordered_json graph_snapshot_to_json(const GraphSnapshot& snapshot);

// Compact JSON text of the same values.
std::string graph_node_json_text(const GraphNode& node);
std::string graph_edge_json_text(const GraphEdge& edge);
std::string graph_snapshot_json_text(const GraphSnapshot& snapshot);

}  // namespace vy
