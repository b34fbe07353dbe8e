/*
 * Narrows a graph snapshot to the part a query's words touch. The query is cut into lower-cased
 * tokens, each node's text is searched for them as plain substrings, and the hits seed a
 * breadth-first walk over the edges. The surviving nodes and edges are then copied out in their
 * original order, so the input graph stays unchanged.
 */
#include "core/architect/relevant_nodes.h"

#include <unordered_map>
#include <unordered_set>

#include "core/support/unicode.h"

namespace vy {

namespace {

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == '_';
}

}  // namespace

void push_query_token(std::vector<std::string>& tokens, std::string& buffer) {
  std::string token = ascii_lowercase(trim_white_space(buffer));
  buffer.clear();
  // The length is tested after trimming and counted in bytes: "ui" is dropped, "api" is kept.
  if (token.size() >= 3) tokens.push_back(std::move(token));
}

std::vector<std::string> query_tokens(std::string_view query) {
  std::vector<std::string> tokens;
  std::string buffer;
  // Bytes of multi-byte characters are never token characters, so a byte scan splits as a
  // character scan does.
  for (char c : query) {
    if (is_token_char(c)) {
      buffer += c;
    } else if (!buffer.empty()) {
      push_query_token(tokens, buffer);
    }
  }
  // A token that runs to the end of the query has no separator after it to flush it.
  if (!buffer.empty()) push_query_token(tokens, buffer);
  return tokens;
}

std::string node_match_text(const GraphNode& node) {
  std::string text;
  // An endpoint can be found by method, path or handler: GET, /users and listUsers give "get
  // /users listusers".
  if (node.kind.tag == NodeKindTag::ApiEndpoint) {
    if (node.kind.method()) text = *node.kind.method() + " ";
    text += node.kind.text;
    if (node.kind.handler()) text += " " + *node.kind.handler();
  } else {
    text = node.kind.text;
  }
  return ascii_lowercase(text);
}

GraphSnapshot select_relevant_graph_nodes(const GraphSnapshot& graph, std::string_view query,
                                          std::size_t depth) {
  const std::vector<std::string> tokens = query_tokens(query);
  if (tokens.empty()) return graph;
  std::vector<NodeIndex> frontier;
  std::unordered_set<NodeIndex> selected;
  for (const GraphNode& node : graph.nodes) {
    const std::string text = node_match_text(node);
    if (text.empty()) continue;
    for (const std::string& token : tokens) {
      if (text.find(token) != std::string::npos) {
        // The insert result keeps a node out of the frontier when its id is already selected.
        if (selected.insert(node.id).second) frontier.push_back(node.id);
        break;
      }
    }
  }
  if (frontier.empty()) return graph;
  std::unordered_map<NodeIndex, std::vector<NodeIndex>> adjacent;
  for (const GraphEdge& edge : graph.edges) {
    adjacent[edge.from].push_back(edge.to);
    adjacent[edge.to].push_back(edge.from);
  }
  // Each round adds nodes one edge further out. For edges a-b and b-c with a matched, depth 0
  // keeps a, depth 1 adds b and depth 2 adds c.
  for (std::size_t level = 0; level < depth && !frontier.empty(); ++level) {
    std::vector<NodeIndex> next;
    for (NodeIndex id : frontier) {
      auto found = adjacent.find(id);
      if (found == adjacent.end()) continue;
      for (NodeIndex neighbour : found->second) {
        if (selected.insert(neighbour).second) next.push_back(neighbour);
      }
    }
    frontier = std::move(next);
  }
  GraphSnapshot result;
  for (const GraphNode& node : graph.nodes) {
    if (selected.contains(node.id)) result.nodes.push_back(node);
  }
  for (const GraphEdge& edge : graph.edges) {
    // Both ends must be selected, so an edge leading out of the selection is dropped.
    if (selected.contains(edge.from) && selected.contains(edge.to)) result.edges.push_back(edge);
  }
  if (result.nodes.empty()) return graph;
  return result;
}

}  // namespace vy
