#pragma once
// The graph tools: semantic_search finds nodes for a free-text query, list_file_symbols lists a
// file's symbols, inspect_graph_node shows one node with its relations, describe_file_relations
// shows a file's symbols, imports and importers. They read the run's graph snapshot in place.

#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/graph/graph_search.h"
#include "core/mcp/tool_call.h"
#include "core/mcp/tools/tool_context.h"
#include "core/support/result.h"

namespace vy {

// One line per hit: "<kind label> | <title> | <file path or ->[:<line + 1>]".
std::string format_search_hits(const std::vector<SemanticSearchResult>& hits);
// "<kind_label> | <title> | line <start_line + 1 or ->" of a file-symbol object.
std::string format_symbol_line(const nlohmann::ordered_json& symbol);

// The node whose id is `id`, by binary search over nodes listed by ascending id; nullptr if none.
const GraphNode* find_graph_node(const std::vector<GraphNode>& nodes, NodeIndex id);

Result<ToolResult> semantic_search_tool(const ToolCall& call, const ToolContext& context,
                                        std::stop_token stop);
Result<ToolResult> list_file_symbols_tool(const ToolCall& call, const ToolContext& context,
                                          std::stop_token stop);
Result<ToolResult> inspect_graph_node_tool(const ToolCall& call, const ToolContext& context,
                                           std::stop_token stop);
Result<ToolResult> describe_file_relations_tool(const ToolCall& call, const ToolContext& context,
                                                std::stop_token stop);

}  // namespace vy
