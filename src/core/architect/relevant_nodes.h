#pragma once
// The part of the project graph that a request's words are about: the nodes whose own name or path
// contains one of the query's words, and every node within `depth` edges of them (either
// direction). No word, or no match, gives the whole graph.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/graph/graph_records.h"

namespace vy {

// Ends the token in `buffer`: kept lower-cased when at least 3 bytes long; the buffer is emptied.
void push_query_token(std::vector<std::string>& tokens, std::string& buffer);
// Runs of ASCII letters, digits, "-", "/" and "_", through push_query_token.
std::vector<std::string> query_tokens(std::string_view query);
// The lower-cased text a node is matched by (its path, name, endpoint or import target).
std::string node_match_text(const GraphNode& node);

GraphSnapshot select_relevant_graph_nodes(const GraphSnapshot& graph, std::string_view query,
                                          std::size_t depth);

}  // namespace vy
